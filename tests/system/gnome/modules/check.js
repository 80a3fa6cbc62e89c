// Loads the GNOME 45+ build of the extension as the Shell would, an ES module, against stand-ins
// of the Shell's own modules (a GNOME Shell older than 45 cannot load it), then turns it on and
// talks to it over the session bus as the program does, through ostrel_gnome_call (a copy of
// Ostrel as far as the extension can tell); this process itself, which is not, is refused.
// usage: dbus-run-session -- gjs -m check.js EXTENSION_FOLDER WORK_FOLDER OSTREL_GNOME_CALL
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import System from 'system';

const [extensionFolder, work, caller] = ARGV;
const here = GLib.path_get_dirname(GLib.filename_from_uri(import.meta.url)[0]);
const failures = [];
const check = (condition, what) => {
    if (!condition)
        failures.push(what);
};

const read = path => new TextDecoder().decode(GLib.file_get_contents(path)[1]);
const metadata = JSON.parse(read(`${extensionFolder}/metadata.json`));
check(metadata['shell-version'].every(v => Number(v) >= 45), 'the build claims GNOME before 45');
check(metadata['ostrel-build'] === 'modules', 'the metadata names another build');

// The Shell's resources and typelibs are not here: the module's imports of them are pointed at
// the stand-ins, everything else stays as built.
let source = read(`${extensionFolder}/extension.js`);
const replacements = {
    'resource:///org/gnome/shell/ui/main.js': `${here}/stand-ins/main.js`,
    'resource:///org/gnome/shell/extensions/extension.js': `${here}/stand-ins/extension.js`,
    'gi://Meta': `${here}/stand-ins/Meta.js`,
    'gi://Shell': `${here}/stand-ins/Shell.js`,
};
for (const [from, to] of Object.entries(replacements)) {
    check(source.includes(`'${from}'`), `the module does not import ${from}`);
    source = source.replaceAll(`'${from}'`, `'file://${to}'`);
}
check(!/\bimports\.(gi|ui|misc)\b/.test(source), 'the module still uses the legacy imports');
GLib.mkdir_with_parents(work, 0o700);
GLib.file_set_contents(`${work}/extension.js`, source);

const windows = [{
    get_id: () => 7, get_pid: () => 4242, get_gtk_application_id: () => 'org.example.Editor',
    get_sandboxed_app_id: () => null, get_wm_class: () => 'Editor',
    get_wm_class_instance: () => 'editor', get_title: () => 'notes.txt', get_window_type: () => 0,
    get_transient_for: () => null, get_client_type: () => 0,
    get_frame_rect: () => ({x: 10, y: 40, width: 800, height: 600}), get_monitor: () => 0,
    minimized: false, get_maximized: () => 0, is_fullscreen: () => false,
    is_skip_taskbar: () => false, is_on_all_workspaces: () => false,
    located_on_workspace: () => true, is_hidden: () => false, is_override_redirect: () => false,
    get_compositor_private: () => ({get_opacity: () => 255, get_transition: () => null}),
    connect: () => 1,
    disconnect: () => {},
}];
globalThis.global = {
    get_window_actors: () => windows.map(w => ({meta_window: w})),
    display: {
        connect: () => 1, disconnect: () => {}, focus_window: null,
        sort_windows_by_stacking: list => list, get_keybinding_action: () => 0,
    },
    workspace_manager: {connect: () => 1, disconnect: () => {}, get_active_workspace: () => ({})},
    backend: {get_monitor_manager: () => ({get_monitor_for_connector: () => 0})},
    get_pointer: () => [5, 6, 0],
};

const loop = new GLib.MainLoop(null, false);
const module = await import(`file://${work}/extension.js`);
const {Extension} = await import(`file://${here}/stand-ins/extension.js`);
const main = await import(`file://${here}/stand-ins/main.js`);
check(module.default.prototype instanceof Extension, 'the default export is no Extension');

const extension = new module.default(metadata);
extension.enable();

// ostrel_gnome_call's answer: its arguments, or the error's name.
const call = (...argv) => new Promise((resolve, reject) => {
    const process = Gio.Subprocess.new([caller, ...argv], Gio.SubprocessFlags.STDOUT_PIPE);
    process.communicate_utf8_async(null, null, (done, result) => {
        try {
            const [, out] = done.communicate_utf8_finish(result);
            resolve(out.startsWith('error ') ? out.split(' ')[1] : JSON.parse(out));
        } catch (e) {
            reject(e);
        }
    });
});
const callHere = (method, type) => new Promise(resolve => {
    Gio.DBus.session.call('local.ostrel.Shell', '/local/ostrel/Shell', 'local.ostrel.Shell',
        method, null, new GLib.VariantType(type), Gio.DBusCallFlags.NONE, 5000, null,
        (connection, result) => {
            try {
                resolve(connection.call_finish(result).deepUnpack());
            } catch (e) {
                resolve(Gio.DBusError.get_remote_error(e));
            }
        });
});

try {
    const denied = 'local.ostrel.Shell.Error.AccessDenied';
    for (const method of ['Challenge', 'Hello', 'Windows'])
        check(await callHere(method, '(s)') === denied, `${method} answered a stranger`);
    const [version, build, generation] = await call('Hello');
    check(version === 2 && build === 'modules' && generation.length === 36,
        `Hello answered ${version} ${build} ${generation}`);
    const [listed] = await call('Windows');
    const answer = JSON.parse(listed);
    const window = answer.windows[0];
    check(answer.generation === generation && window.id === 7 && window.pid === 4242 &&
        window.shellAppId === 'org.example.Editor.desktop' &&
        window.frame.join() === '10,40,800,600', `Windows answered ${listed}`);
    const [monitors] = await call('Monitors', 'as:Meta-0');
    check(JSON.parse(monitors)[0].workArea.join() === '0,32,1920,1048',
        `Monitors answered ${monitors}`);
    const [status] = await call('BindKey', 'u:1', 'u:27', 'u:12');
    // Bound, and let go again when the caller ended.
    check(status === 'ok' && main.added.includes('hotkey-1'), `BindKey answered ${status}`);
    const [moved] = await call('MoveResize', 's:[{"id": 99, "x": 0, "y": 0, "w": 10, "h": 10}]',
        'u:500');
    check(JSON.parse(moved).results[0].ending === 'gone', `MoveResize answered ${moved}`);

    // Turned off and on again, as the Extensions app does it, with what the last one left
    // collected in between: the interface is whole each time. GLib keeps a table of the
    // methods of each interface description it was told to, by the description's address; an
    // entry kept after its description was freed belongs to whichever new one lands there,
    // and every call then meets "No such method", or GDBus reads a freed method description.
    // Where the address comes back is up to malloc: with the table kept, each of ten runs met
    // it within 50 rounds.
    for (let round = 1; round <= 100; ++round) {
        extension.disable();
        System.gc();
        extension.enable();
        const answer = await callHere('Windows', '(s)');
        if (answer !== denied) {
            failures.push(`turned on again (${round} times), Windows answered ${answer}`);
            break;
        }
    }
} catch (e) {
    failures.push(`a call failed: ${e}`);
}
extension.disable();
check(main.bound.size === 0, 'turning the extension off left key bindings');
loop.quit();

if (failures.length > 0) {
    for (const failure of failures)
        printerr(`FAILED: ${failure}`);
    System.exit(1);
}
print('ok: the GNOME 45+ build loads as an ES module and answers');
