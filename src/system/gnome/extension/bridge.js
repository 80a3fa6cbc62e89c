// Ostrel's way to the windows of a GNOME session. On Wayland no program may read or move another
// program's windows; the Shell may, so this extension does it for Ostrel and for nobody else.
//
// What it reports is numbered (`sequence`): a window's frame in a Windows or MoveResize answer
// or a Frames signal holds from that number on, so that the program can tell which of two
// reports is the newer one when they reach it out of order. Each time the extension is turned on
// it starts a new generation, a random text that every answer and signal carries: numbers of one
// generation say nothing about another's, and a program that meets a new one drops what the old
// one told it.
//
// It exports local.ostrel.Shell on the session bus, where any process of the session can reach
// it, and this interface moves every window: it answers a caller only once the process behind
// the caller's connection has shown that it runs a copy of Ostrel and holds that connection
// itself (see `Admission` below), and looks at that again on every call. Its signals go to the
// callers it has let in, never to the whole bus.
//
// This file is the body of both builds of the extension: the build for GNOME 43 and 44 puts the
// legacy imports in front of it, the one for GNOME 45 and later the ES module imports. It uses
// nothing but what both give: Gio, GLib, Meta, Shell, Main and the extension's settings and
// metadata, handed to `OstrelBridge` by the build's own entry point.

const INTERFACE_VERSION = 2;
const BUS_NAME = 'local.ostrel.Shell';
const OBJECT_PATH = '/local/ostrel/Shell';
const INTERFACE_NAME = 'local.ostrel.Shell';
const DENIED = 'local.ostrel.Shell.Error.AccessDenied';
const INVALID = 'local.ostrel.Shell.Error.InvalidArgs';

// Every copy of Ostrel carries this mark in its executable: an ELF note of this owner whose
// text is the name of this interface.
const MARK_OWNER = 'Ostrel';
// How long the word that `Challenge` gives waits for the Hello that shows it.
const CHALLENGE_US = 10 * 1000 * 1000;
// The longest thread name Linux keeps.
const CHALLENGE_LENGTH = 15;

// A moved window that changed but is not where it was asked to go is taken as settled once it
// has kept still this long: the client chose another size (size increments, a minimum), or the
// Shell kept it inside the screen.
const SETTLE_QUIET_US = 120 * 1000;
// A moved window that has not changed at all, and stands where it was asked to go at another
// size, is taken as settled once this long has passed since the request: the Shell held it at
// its minimum size (as it stood), so that nothing was left for the client to draw. A client that
// is still drawing the asked size changes before that, unless it is very slow.
const UNCHANGED_SETTLE_US = 250 * 1000;
// How often settling windows are looked at.
const SETTLE_LOOK_MS = 20;
// The longest wait a caller may ask for one move.
const LONGEST_MOVE_MS = 60 * 1000;
// The most windows one MoveResize call may name.
const LONGEST_MOVE_LIST = 5000;

// Modifier bits of BindKey, as X names them.
const SHIFT = 1 << 0;
const CONTROL = 1 << 2;
const ALT = 1 << 3;
const SUPER = 1 << 6;
const KNOWN_MODIFIERS = SHIFT | CONTROL | ALT | SUPER;

const INTERFACE_XML = `<node>
  <interface name="${INTERFACE_NAME}">
    <method name="Challenge">
      <arg type="s" direction="out" name="word"/>
    </method>
    <method name="Hello">
      <arg type="u" direction="out" name="interface_version"/>
      <arg type="s" direction="out" name="build"/>
      <arg type="s" direction="out" name="generation"/>
    </method>
    <method name="Windows">
      <arg type="s" direction="out" name="json"/>
    </method>
    <method name="Monitors">
      <arg type="as" direction="in" name="connectors"/>
      <arg type="s" direction="out" name="json"/>
    </method>
    <method name="MoveResize">
      <arg type="s" direction="in" name="targets"/>
      <arg type="u" direction="in" name="timeout_ms"/>
      <arg type="s" direction="out" name="json"/>
    </method>
    <method name="Pointer">
      <arg type="i" direction="out" name="x"/>
      <arg type="i" direction="out" name="y"/>
      <arg type="u" direction="out" name="modifiers"/>
    </method>
    <method name="BindKey">
      <arg type="u" direction="in" name="id"/>
      <arg type="u" direction="in" name="keycode"/>
      <arg type="u" direction="in" name="modifiers"/>
      <arg type="s" direction="out" name="status"/>
    </method>
    <method name="UnbindKey">
      <arg type="u" direction="in" name="id"/>
      <arg type="b" direction="out" name="was_bound"/>
    </method>
    <signal name="Changed">
      <arg type="s" name="generation"/>
      <arg type="s" name="what"/>
      <arg type="t" name="revision"/>
    </signal>
    <signal name="Moved">
      <arg type="s" name="generation"/>
      <arg type="t" name="sequence"/>
      <arg type="s" name="json"/>
    </signal>
    <signal name="Frames">
      <arg type="s" name="generation"/>
      <arg type="t" name="sequence"/>
      <arg type="s" name="json"/>
    </signal>
    <signal name="KeyPressed">
      <arg type="u" name="id"/>
    </signal>
  </interface>
</node>`;

// A window that opens fades in, and nothing tells the end of the fade: read in that moment, it
// would stand as invisible until something else about it changed. A fade is read as done.
function opacityOf(actor) {
    if (!actor)
        return 1;
    if (actor.get_transition('opacity'))
        return 1;
    return actor.get_opacity() / 255;
}

function rectangle(r) {
    return [r.x, r.y, r.width, r.height];
}

function sameFrame(window, target) {
    const r = window.get_frame_rect();
    return r.x === target.x && r.y === target.y && r.width === target.width &&
        r.height === target.height;
}

// Mutter 49 replaced get_maximized() with is_maximized(), and maximize() and unmaximize() take
// no flags from then on.
function isMaximized(window) {
    if (typeof window.get_maximized === 'function')
        return window.get_maximized() !== 0;
    return window.is_maximized();
}

function unmaximize(window) {
    if (typeof window.get_maximized === 'function')
        window.unmaximize(Meta.MaximizeFlags.BOTH);
    else
        window.unmaximize();
}

function windowTypeName(type) {
    for (const [name, value] of Object.entries(Meta.WindowType)) {
        if (value === type)
            return name.toLowerCase().replace(/_/g, '-');
    }
    return 'unknown';
}

// Calls `then` once `condition` holds, looking again whenever the Shell has nothing else to do,
// for three seconds at most (a Shell busy drawing gets to its idle work late).
function whenTrue(condition, then) {
    const until = GLib.get_monotonic_time() + 3000 * 1000;
    const look = () => {
        if (condition() || GLib.get_monotonic_time() > until) {
            then();
            return GLib.SOURCE_REMOVE;
        }
        return GLib.SOURCE_CONTINUE;
    };
    if (look() === GLib.SOURCE_CONTINUE)
        GLib.timeout_add(GLib.PRIORITY_LOW, 5, look);
}

function managedWindows() {
    return global.get_window_actors()
        .map(actor => actor.meta_window)
        .filter(window => window && !window.is_override_redirect());
}

const text = bytes => new TextDecoder().decode(bytes);

// Who may use the extension: every copy of Ostrel the user starts (the package, one installed
// under another prefix, a build tree), one after another, and no other program.
//
// A copy of Ostrel is known by the mark in its executable. The process behind a connection is
// the one the bus names for it, and the bus names the process that opened the connection, which
// may have handed the connection on (to a child it forked) and then started Ostrel: so a caller
// must also show that it is that process. It asks for a word (`Challenge`), names one of its own
// threads so and says Hello; only the threads of a process can name it, and the word is good for
// that one connection once. The admission holds for that connection while the same process
// (the same start) runs the same file; every call looks again.
//
// What this cannot promise: a program of the same user can run Ostrel's executable under a
// debugger, load its own code into it, or build its own copy with the mark.
var Admission = {
    // The process as the kernel knows it now: when it started (a new process given the same
    // number starts later) and the file it runs (its device and inode, however it is reached,
    // also once replaced on the disk). Null once it has ended.
    processOf(pid) {
        try {
            const stat = text(GLib.file_get_contents(`/proc/${pid}/stat`)[1]);
            // The fields after the command, whose name may hold spaces and parentheses; the
            // start time is the 22nd field.
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            const info = Gio.File.new_for_path(`/proc/${pid}/exe`).query_info('id::file',
                Gio.FileQueryInfoFlags.NONE, null);
            const file = info.get_attribute_string('id::file');
            if (!fields[19] || !file)
                return null;
            return {pid, started: fields[19], file};
        } catch (e) {
            return null;
        }
    },

    sameProcess(a, b) {
        return a !== null && b !== null && a.pid === b.pid && a.started === b.started &&
            a.file === b.file;
    },

    // Whether the executable carries Ostrel's mark among its ELF notes.
    carriesMark(pid) {
        return elfNotes(`/proc/${pid}/exe`).some(note =>
            note.owner === MARK_OWNER && note.description === INTERFACE_NAME);
    },

    threadNames(pid) {
        const names = [];
        try {
            const tasks = Gio.File.new_for_path(`/proc/${pid}/task`).enumerate_children(
                'standard::name', Gio.FileQueryInfoFlags.NONE, null);
            for (let info = tasks.next_file(null); info; info = tasks.next_file(null)) {
                try {
                    names.push(text(GLib.file_get_contents(
                        `/proc/${pid}/task/${info.get_name()}/comm`)[1]).trim());
                } catch (e) {
                    // The thread ended meanwhile.
                }
            }
            tasks.close(null);
        } catch (e) {
            // The process ended.
        }
        return names;
    },

    word() {
        return GLib.uuid_string_random().replace(/-/g, '').slice(0, CHALLENGE_LENGTH);
    },
};

// The notes of an ELF file's note segments as {owner, type, description}, the description read
// as text; none for what is no ELF file. Only the headers and the note segments are read.
function elfNotes(path) {
    const notes = [];
    let stream = null;
    try {
        stream = Gio.File.new_for_path(path).read(null);
        const read = (offset, length) => {
            stream.seek(offset, GLib.SeekType.SET, null);
            const bytes = stream.read_bytes(length, null).toArray();
            return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        };
        const header = read(0, 64);
        if (header.byteLength < 52 || header.getUint32(0, false) !== 0x7f454c46)
            return notes;
        const wide = header.getUint8(4) === 2;
        const little = header.getUint8(5) === 1;
        const word = (view, at) => view.getUint32(at, little);
        const address = (view, at) => wide ? Number(view.getBigUint64(at, little))
            : view.getUint32(at, little);
        const tableAt = address(header, wide ? 0x20 : 0x1c);
        const entrySize = header.getUint16(wide ? 0x36 : 0x2a, little);
        const entries = header.getUint16(wide ? 0x38 : 0x2c, little);
        if (entrySize < (wide ? 56 : 32) || entries > 256)
            return notes;
        const table = read(tableAt, entrySize * entries);
        for (let i = 0; i < entries && (i + 1) * entrySize <= table.byteLength; ++i) {
            const at = i * entrySize;
            if (word(table, at) !== 4) // PT_NOTE
                continue;
            const offset = address(table, at + (wide ? 8 : 4));
            const size = address(table, at + (wide ? 32 : 16));
            const alignment = address(table, at + (wide ? 48 : 28)) === 8 ? 8 : 4;
            if (size > 64 * 1024)
                continue;
            const segment = read(offset, size);
            const padded = n => Math.ceil(n / alignment) * alignment;
            for (let note = 0; note + 12 <= segment.byteLength;) {
                const nameSize = word(segment, note);
                const descriptionSize = word(segment, note + 4);
                const nameAt = note + 12;
                const descriptionAt = padded(nameAt + nameSize);
                if (descriptionAt + descriptionSize > segment.byteLength)
                    break;
                const bytes = (from, length) => new Uint8Array(segment.buffer,
                    segment.byteOffset + from, length);
                notes.push({
                    owner: text(bytes(nameAt, Math.max(nameSize - 1, 0))),
                    type: word(segment, note + 8),
                    description: text(bytes(descriptionAt, descriptionSize)).replace(/\0+$/, ''),
                });
                note = padded(descriptionAt + descriptionSize);
            }
        }
    } catch (e) {
        // Not readable, or no ELF file: no notes.
    } finally {
        if (stream)
            stream.close(null);
    }
    return notes;
}

var OstrelBridge = class OstrelBridge {
    constructor(settings, metadata) {
        this._settings = settings;
        this._build = metadata['ostrel-build'] || '';
        this._generation = GLib.uuid_string_random();
        // unique bus name -> {process, watch}
        this._callers = new Map();
        // unique bus name -> {word, process, until}
        this._challenges = new Map();
        this._keys = new Map(); // id -> {owner, action, keycode, modifiers}
        this._revision = 0;
        this._sequence = 0;
        this._moved = new Set(); // windows whose frame changed since the last Frames signal
        this._framesIdle = 0;
        this._answering = new Set(); // moves with answers not sent yet
        this._answersIdle = 0;
        this._windowSignals = new Map(); // window -> [handler ids]
        this._moves = new Set();
        this._signals = [];

        this._slots = new Set(settings.settings_schema.list_keys()
            .filter(key => key.startsWith('hotkey-')));

        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);

        const watch = (object, signal, handler) =>
            this._signals.push([object, object.connect(signal, handler)]);
        watch(Main.layoutManager, 'monitors-changed', () => this._changed('monitors'));
        watch(global.display, 'workareas-changed', () => this._changed('workareas'));
        watch(global.display, 'window-created', (display, window) => {
            this._follow(window);
            this._changed('windows');
        });
        watch(global.display, 'notify::focus-window', () => this._changed('focus'));
        watch(global.display, 'restacked', () => this._changed('stacking'));
        watch(global.workspace_manager, 'active-workspace-changed',
            () => this._changed('windows'));
        for (const window of managedWindows())
            this._follow(window);
    }

    destroy() {
        if (this._framesIdle)
            GLib.source_remove(this._framesIdle);
        for (const move of this._moves)
            move.cancel();
        if (this._answersIdle)
            GLib.source_remove(this._answersIdle);
        this._answersIdle = 0;
        this._answering.clear();
        for (const id of [...this._keys.keys()])
            this._unbind(id);
        for (const [object, handler] of this._signals)
            object.disconnect(handler);
        for (const [window, handlers] of this._windowSignals) {
            for (const handler of handlers)
                window.disconnect(handler);
        }
        this._windowSignals.clear();
        for (const caller of this._callers.values())
            Gio.bus_unwatch_name(caller.watch);
        this._callers.clear();
        this._challenges.clear();
        this._exported.unexport();
        // gjs has GLib build a table of the interface's methods when it wraps this object
        // (`cache_build`) and never lets it go. GLib files that table under the description's
        // address and keeps it after the description is freed: the description of the next
        // bridge, once the Shell has collected this one, may be given the same address, meet the
        // stale table and answer every call with "No such method" (or read freed memory).
        this._exported.get_info().cache_release();
        Gio.bus_unown_name(this._nameId);
    }

    // Every window's comings and goings and what a person sees change the list's revision; a
    // window that only moves does not.
    _follow(window) {
        if (window.is_override_redirect() || this._windowSignals.has(window))
            return;
        const handlers = [];
        const changed = () => this._changed('windows');
        for (const signal of ['notify::minimized', 'notify::maximized-horizontally',
            'notify::maximized-vertically', 'notify::fullscreen', 'notify::title',
            'notify::wm-class', 'notify::gtk-application-id', 'notify::skip-taskbar',
            'notify::above', 'notify::on-all-workspaces', 'workspace-changed'])
            handlers.push(window.connect(signal, changed));
        const moved = () => this._frameChanged(window);
        handlers.push(window.connect('position-changed', moved));
        handlers.push(window.connect('size-changed', moved));
        handlers.push(window.connect('unmanaged', () => {
            for (const handler of this._windowSignals.get(window) || [])
                window.disconnect(handler);
            this._windowSignals.delete(window);
            this._moved.delete(window);
            this._changed('windows');
        }));
        this._windowSignals.set(window, handlers);
    }

    _changed(what) {
        this._revision += 1;
        this._emit('Changed', new GLib.Variant('(sst)', [this._generation, what, this._revision]));
    }

    // The frames that changed are sent together once the Shell is through with what it is
    // doing: a window dragged or moved changes many times a second.
    _frameChanged(window) {
        this._moved.add(window);
        if (this._framesIdle)
            return;
        this._framesIdle = GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
            this._framesIdle = 0;
            const frames = [...this._moved].map(w => [w.get_id(), ...rectangle(w.get_frame_rect())]);
            this._moved.clear();
            if (frames.length > 0) {
                this._emit('Frames', new GLib.Variant('(sts)',
                    [this._generation, this._nextSequence(), JSON.stringify(frames)]));
            }
            return GLib.SOURCE_REMOVE;
        });
    }

    _nextSequence() {
        this._sequence += 1;
        return this._sequence;
    }

    // To the callers let in, or to one of them, as long as it is still let in.
    _emit(signal, parameters, only) {
        const callers = only !== undefined ? [only] : [...this._callers.keys()];
        for (const caller of callers) {
            if (this._stillAdmitted(caller))
                this._send(caller, signal, parameters);
        }
    }

    _send(caller, signal, parameters) {
        try {
            Gio.DBus.session.emit_signal(caller, OBJECT_PATH, INTERFACE_NAME, signal, parameters);
        } catch (e) {
            logError(e, 'Ostrel: a signal did not reach the program');
        }
    }

    // The answers of a move go out once the Shell has nothing else to do. While the windows of
    // a restore land one after another, an answer sent the moment its window landed (an
    // admission check and a signal, on the Shell's own thread) held the next window back: the
    // last of twenty landed some fifteen milliseconds later than the same moves made at once.
    // Answers still waiting when their call is answered go with the reply alone.
    _answerSoon(move) {
        this._answering.add(move);
        if (this._answersIdle !== 0)
            return;
        this._answersIdle = GLib.idle_add(GLib.PRIORITY_DEFAULT_IDLE, () => {
            this._answersIdle = 0;
            const moves = this._answering;
            this._answering = new Set();
            const admitted = new Map();
            for (const move of moves) {
                const caller = move.caller;
                if (!admitted.has(caller))
                    admitted.set(caller, this._stillAdmitted(caller));
                for (const [sequence, answer] of move.takeAnswers()) {
                    if (admitted.get(caller)) {
                        this._send(caller, 'Moved', new GLib.Variant('(sts)',
                            [this._generation, sequence, JSON.stringify(answer)]));
                    }
                }
            }
            return GLib.SOURCE_REMOVE;
        });
    }

    // Whether the connection was let in and its process still runs the file it ran then; the
    // admission goes when it does not.
    _stillAdmitted(sender) {
        const caller = this._callers.get(sender);
        if (caller === undefined)
            return false;
        if (Admission.sameProcess(caller.process, Admission.processOf(caller.process.pid)))
            return true;
        this._farewell(sender);
        return false;
    }

    // Answers a call of a caller that is let in; refuses every other.
    _admit(invocation, answer) {
        if (this._stillAdmitted(invocation.get_sender()))
            this._answer(invocation, answer);
        else
            this._refuse(invocation);
    }

    _refuse(invocation) {
        invocation.return_dbus_error(DENIED, 'Only Ostrel may use this interface.');
    }

    _answer(invocation, answer) {
        try {
            answer(invocation);
        } catch (e) {
            logError(e, 'Ostrel: a call failed');
            invocation.return_dbus_error(INVALID, String(e));
        }
    }

    // A caller let in is watched, so that its key bindings go when it does (it quit or crashed).
    _welcome(sender, process) {
        const watch = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
            Gio.BusNameWatcherFlags.NONE, null, () => this._farewell(sender));
        this._callers.set(sender, {process, watch});
    }

    _farewell(sender) {
        this._challenges.delete(sender);
        const caller = this._callers.get(sender);
        if (caller === undefined)
            return;
        Gio.bus_unwatch_name(caller.watch);
        this._callers.delete(sender);
        for (const [id, key] of [...this._keys]) {
            if (key.owner === sender)
                this._unbind(id);
        }
    }

    // The first step in: a word for this connection, given when the process behind it runs a
    // copy of Ostrel. The bus names that process.
    ChallengeAsync(parameters, invocation) {
        const sender = invocation.get_sender();
        const now = GLib.get_monotonic_time();
        for (const [name, challenge] of [...this._challenges]) {
            if (challenge.until < now)
                this._challenges.delete(name);
        }
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus', 'GetConnectionUnixProcessID',
            new GLib.Variant('(s)', [sender]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                let process = null;
                try {
                    const [pid] = connection.call_finish(result).deepUnpack();
                    process = Admission.processOf(pid);
                    if (process !== null && !Admission.carriesMark(pid))
                        process = null;
                } catch (e) {
                    process = null;
                }
                if (process === null) {
                    this._refuse(invocation);
                    return;
                }
                const word = Admission.word();
                this._challenges.set(sender, {word, process,
                    until: GLib.get_monotonic_time() + CHALLENGE_US});
                invocation.return_value(new GLib.Variant('(s)', [word]));
            });
    }

    // The second: a caller that asked for a word and named one of its threads so is let in.
    HelloAsync(parameters, invocation) {
        const sender = invocation.get_sender();
        const challenge = this._challenges.get(sender);
        this._challenges.delete(sender);
        if (!this._stillAdmitted(sender) && challenge !== undefined &&
            challenge.until >= GLib.get_monotonic_time() &&
            Admission.sameProcess(challenge.process,
                Admission.processOf(challenge.process.pid)) &&
            Admission.threadNames(challenge.process.pid).includes(challenge.word))
            this._welcome(sender, challenge.process);
        this._admit(invocation, call => call.return_value(new GLib.Variant('(uss)',
            [INTERFACE_VERSION, this._build, this._generation])));
    }

    WindowsAsync(parameters, invocation) {
        this._admit(invocation, call => call.return_value(new GLib.Variant('(s)',
            [JSON.stringify(this._describeWindows())])));
    }

    MonitorsAsync([connectors], invocation) {
        this._admit(invocation, call => call.return_value(new GLib.Variant('(s)',
            [JSON.stringify(this._describeMonitors(connectors))])));
    }

    MoveResizeAsync([targets, timeoutMs], invocation) {
        this._admit(invocation, call => this._moveResize(call, JSON.parse(targets),
            Math.min(timeoutMs, LONGEST_MOVE_MS)));
    }

    PointerAsync(parameters, invocation) {
        this._admit(invocation, call => {
            const [x, y, modifiers] = global.get_pointer();
            call.return_value(new GLib.Variant('(iiu)', [x, y, modifiers]));
        });
    }

    // Answered once the Shell holds the binding: it takes new bindings in when it next has
    // nothing else to do, and a key pressed before that would be lost.
    BindKeyAsync([id, keycode, modifiers], invocation) {
        this._admit(invocation, call => {
            const status = this._bind(call.get_sender(), id, keycode, modifiers);
            const reply = () => call.return_value(new GLib.Variant('(s)', [status]));
            const key = this._keys.get(id);
            if (status !== 'ok')
                reply();
            else
                whenTrue(() => global.display.get_keybinding_action(keycode, modifiers) ===
                    key.action, reply);
        });
    }

    UnbindKeyAsync([id], invocation) {
        this._admit(invocation, call => {
            const key = this._keys.get(id);
            const mine = key !== undefined && key.owner === call.get_sender();
            const reply = () => call.return_value(new GLib.Variant('(b)', [mine]));
            if (!mine) {
                reply();
                return;
            }
            this._unbind(id);
            whenTrue(() => global.display.get_keybinding_action(key.keycode, key.modifiers) !==
                key.action, reply);
        });
    }

    _describeWindows() {
        const tracker = Shell.WindowTracker.get_default();
        const workspace = global.workspace_manager.get_active_workspace();
        const windows = managedWindows();
        const focus = global.display.focus_window;
        const x11 = Meta.WindowClientType.X11;
        return {
            generation: this._generation,
            revision: this._revision,
            sequence: this._nextSequence(),
            focus: focus ? focus.get_id() : null,
            // Bottom to top.
            stacking: global.display.sort_windows_by_stacking(windows).map(w => w.get_id()),
            windows: windows.map(window => {
                const app = tracker.get_window_app(window);
                const transient = window.get_transient_for();
                const actor = window.get_compositor_private();
                return {
                    id: window.get_id(),
                    pid: window.get_pid(),
                    shellAppId: app ? app.get_id() : null,
                    gtkApplicationId: window.get_gtk_application_id(),
                    sandboxedAppId: window.get_sandboxed_app_id(),
                    wmClass: window.get_wm_class(),
                    wmClassInstance: window.get_wm_class_instance(),
                    title: window.get_title(),
                    type: windowTypeName(window.get_window_type()),
                    transientFor: transient ? transient.get_id() : null,
                    client: window.get_client_type() === x11 ? 'x11' : 'wayland',
                    frame: rectangle(window.get_frame_rect()),
                    monitor: window.get_monitor(),
                    minimized: window.minimized,
                    maximized: isMaximized(window),
                    fullscreen: window.is_fullscreen(),
                    skipTaskbar: window.is_skip_taskbar(),
                    onAllWorkspaces: window.is_on_all_workspaces(),
                    onActiveWorkspace: window.located_on_workspace(workspace),
                    hidden: window.is_hidden(),
                    opacity: opacityOf(actor),
                };
            }),
        };
    }

    _describeMonitors(connectors) {
        const layout = Main.layoutManager;
        const manager = global.backend.get_monitor_manager();
        const owners = new Map();
        for (const connector of connectors) {
            const index = manager.get_monitor_for_connector(connector);
            if (index >= 0) {
                if (!owners.has(index))
                    owners.set(index, []);
                owners.get(index).push(connector);
            }
        }
        return layout.monitors.map(monitor => ({
            index: monitor.index,
            frame: [monitor.x, monitor.y, monitor.width, monitor.height],
            scale: monitor.geometry_scale,
            primary: monitor.index === layout.primaryIndex,
            workArea: rectangle(layout.getWorkAreaForMonitor(monitor.index)),
            connectors: owners.get(monitor.index) || [],
        }));
    }

    // Moves each window's frame and answers once every one has its answer: it stands where it
    // was asked to go, it changed and then kept still elsewhere (settled), it is gone, or the
    // time ran out. A Wayland client takes its new size only when it draws again, so the frame
    // read right after the request is not yet the answer.
    _moveResize(invocation, targets, timeoutMs) {
        if (!Array.isArray(targets))
            throw new Error('the targets are not a list');
        if (targets.length > LONGEST_MOVE_LIST)
            throw new Error(`more than ${LONGEST_MOVE_LIST} windows to move at once`);
        const wanted = targets.map(target => {
            const frame = {x: target.x, y: target.y, width: target.w, height: target.h};
            if (![frame.x, frame.y, frame.width, frame.height].every(Number.isInteger) ||
                frame.width <= 0 || frame.height <= 0)
                throw new Error(`the target of window ${target.id} is not a frame`);
            return frame;
        });
        const byId = new Map(managedWindows().map(window => [window.get_id(), window]));
        const move = new PendingMove(invocation, this._moves, () => this._nextSequence(),
            this._generation, pending => this._answerSoon(pending));
        targets.forEach((target, i) => move.add(target.id, byId.get(target.id), wanted[i],
            target.token));
        move.wait(timeoutMs);
    }

    // A combination another binding of the Shell or of a program holds is refused: the Shell
    // would hand it to whichever binding came last.
    _bind(owner, id, keycode, modifiers) {
        const slot = `hotkey-${id}`;
        if (!this._slots.has(slot))
            return 'no-slot';
        if (keycode < 8 || keycode > 255 || (modifiers & ~KNOWN_MODIFIERS) !== 0 ||
            (modifiers & KNOWN_MODIFIERS) === 0)
            return 'invalid';
        const held = this._keys.get(id);
        if (held && held.owner !== owner)
            return 'in-use';
        if (held && held.keycode === keycode && held.modifiers === modifiers)
            return 'ok';
        const action = global.display.get_keybinding_action(keycode, modifiers);
        if (action !== Meta.KeyBindingAction.NONE && !(held && held.action === action))
            return 'in-use';
        if (held)
            this._unbind(id);

        const names = [[SHIFT, '<Shift>'], [CONTROL, '<Control>'], [ALT, '<Alt>'],
            [SUPER, '<Super>']];
        const accelerator = names.filter(([bit]) => modifiers & bit).map(([, name]) => name)
            .join('') + `0x${keycode.toString(16)}`;
        this._settings.set_strv(slot, [accelerator]);
        const bound = Main.wm.addKeybinding(slot, this._settings, Meta.KeyBindingFlags.NONE,
            Shell.ActionMode.NORMAL | Shell.ActionMode.OVERVIEW,
            () => this._emit('KeyPressed', new GLib.Variant('(u)', [id]), owner));
        if (bound === Meta.KeyBindingAction.NONE) {
            this._settings.reset(slot);
            return 'in-use';
        }
        this._keys.set(id, {owner, action: bound, keycode, modifiers});
        return 'ok';
    }

    _unbind(id) {
        Main.wm.removeKeybinding(`hotkey-${id}`);
        this._settings.reset(`hotkey-${id}`);
        this._keys.delete(id);
    }
};

// One MoveResize call: every window asked to move, until each has its answer. Each window's
// answer is also sent alone, as a Moved signal, soon after it is known (`answered` is told that
// one waits: `takeAnswers`), so that the caller need not wait for the slowest window to learn of
// the others; the reply holds every answer again, and those not sent by then go with it alone.
class PendingMove {
    constructor(invocation, moves, nextSequence, generation, answered) {
        this._invocation = invocation;
        this._moves = moves;
        this._nextSequence = nextSequence;
        this._generation = generation;
        this._answered = answered;
        this._unsent = []; // [sequence, answer]
        this._started = GLib.get_monotonic_time();
        this._results = [];
        this._open = new Set();
        this._finished = false;
        this._look = 0;
        this._deadline = 0;
        moves.add(this);
    }

    add(id, window, wanted, token) {
        const result = {id, ending: 'gone'};
        if (token !== undefined)
            result.token = token;
        this._results.push(result);
        if (window === undefined) {
            this._tell(result);
            return;
        }
        const entry = {window, result, wanted, changedAt: null, handlers: [], gone: false,
            placedAgain: false};
        result.window = window;
        result.before = rectangle(window.get_frame_rect());
        // Connected before the request: moving a window moves its attached dialogs too.
        const changed = () => {
            entry.changedAt = GLib.get_monotonic_time();
            if (sameFrame(window, wanted)) {
                result.ending = 'landed';
                this._done(entry);
            }
        };
        entry.handlers.push(window.connect('position-changed', changed));
        entry.handlers.push(window.connect('size-changed', changed));
        entry.handlers.push(window.connect('unmanaged', () => {
            entry.gone = true;
            result.ending = 'gone';
            this._done(entry);
        }));
        this._open.add(entry);
        if (isMaximized(window)) {
            unmaximize(window);
            result.unmaximized = true;
        }
        // As a person moves a window: the Shell then leaves it where asked, also across
        // monitors, partly off the screen or over the top bar. Asked as one, the Shell resizes
        // an X11 window in place, so it is moved first. A Wayland window is not: it moves once
        // its client has drawn it at its new size, and a move ahead of that would look like an
        // answer.
        if (window.get_client_type() === Meta.WindowClientType.X11)
            window.move_frame(true, wanted.x, wanted.y);
        window.move_resize_frame(true, wanted.x, wanted.y, wanted.width, wanted.height);
        if (sameFrame(window, wanted)) {
            result.ending = 'landed';
            this._done(entry);
        }
    }

    // A timeout of 0 waits for nothing: the frames are set, and the answer says where each one
    // stands at once.
    wait(timeoutMs) {
        if (this._open.size === 0 || timeoutMs === 0) {
            this._finish('not-awaited');
            return;
        }
        this._look = GLib.timeout_add(GLib.PRIORITY_DEFAULT, SETTLE_LOOK_MS, () => {
            const now = GLib.get_monotonic_time();
            for (const entry of [...this._open]) {
                if (entry.changedAt === null) {
                    // Not changed at all: where the Shell keeps it at its minimum size, it stands
                    // at the place asked and has nothing left to draw.
                    const frame = entry.window.get_frame_rect();
                    if (now - this._started >= UNCHANGED_SETTLE_US &&
                        frame.x === entry.wanted.x && frame.y === entry.wanted.y) {
                        entry.result.ending = 'settled';
                        this._done(entry);
                    }
                    continue;
                }
                if (now - entry.changedAt < SETTLE_QUIET_US)
                    continue;
                // A Wayland client that draws itself at another size than asked is left where
                // it stood: it is moved once more, now at its own size.
                const frame = entry.window.get_frame_rect();
                if (!entry.placedAgain &&
                    (frame.x !== entry.wanted.x || frame.y !== entry.wanted.y)) {
                    entry.placedAgain = true;
                    entry.changedAt = now;
                    entry.window.move_frame(true, entry.wanted.x, entry.wanted.y);
                    continue;
                }
                entry.result.ending = 'settled';
                this._done(entry);
            }
            if (this._finished)
                return GLib.SOURCE_REMOVE;
            return GLib.SOURCE_CONTINUE;
        });
        this._deadline = GLib.timeout_add(GLib.PRIORITY_DEFAULT, Math.max(timeoutMs, 1), () => {
            this._deadline = 0;
            this._finish('timed-out');
            return GLib.SOURCE_REMOVE;
        });
    }

    // The extension is turned off: nothing is waited for any more.
    cancel() {
        this._finish('timed-out');
    }

    get caller() {
        return this._invocation.get_sender();
    }

    // The answers not sent yet, with the sequence each frame holds from.
    takeAnswers() {
        return this._unsent.splice(0);
    }

    _tell(result) {
        const answer = {id: result.id, ending: result.ending, token: result.token};
        if (result.window !== undefined && result.ending !== 'gone')
            answer.frame = rectangle(result.window.get_frame_rect());
        this._unsent.push([this._nextSequence(), answer]);
        this._answered(this);
    }

    _done(entry) {
        if (!this._open.delete(entry))
            return;
        this._release(entry);
        this._tell(entry.result);
        if (this._open.size === 0 && this._look !== 0)
            this._finish();
    }

    _release(entry) {
        if (!entry.gone) {
            for (const handler of entry.handlers)
                entry.window.disconnect(handler);
        }
        entry.handlers = [];
    }

    _finish(ending) {
        if (this._finished)
            return;
        this._finished = true;
        this._moves.delete(this);
        if (this._look)
            GLib.source_remove(this._look);
        if (this._deadline)
            GLib.source_remove(this._deadline);
        this._look = 0;
        this._deadline = 0;
        for (const entry of this._open) {
            entry.result.ending = ending || 'timed-out';
            this._release(entry);
            this._tell(entry.result);
        }
        this._open.clear();
        for (const result of this._results) {
            if (result.window !== undefined && result.ending !== 'gone')
                result.frame = rectangle(result.window.get_frame_rect());
            delete result.window;
        }
        this._unsent = [];
        this._invocation.return_value(new GLib.Variant('(s)', [JSON.stringify({
            generation: this._generation,
            results: this._results,
            sequence: this._nextSequence(),
            microseconds: GLib.get_monotonic_time() - this._started,
        })]));
    }
}
