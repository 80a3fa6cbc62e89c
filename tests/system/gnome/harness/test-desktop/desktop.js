/* For Ostrel's tests only, on the private session bus of a headless GNOME Shell: what the Shell
 * itself says about windows and monitors, to check the program's answers against; windows moved,
 * maximized and minimized as a person does it; and pictures of the screen as the Shell draws it
 * (org.gnome.Shell.Screenshot answers only its own allowed callers). Never installed with the
 * program. The harness puts the imports of the Shell it runs in front of this body (legacy-head.js
 * for GNOME 43 and 44, modules-head.js from 45 on) and the entry point behind it. */

const XML = `<node>
  <interface name="local.ostrel.TestDesktop">
    <method name="Windows"><arg type="s" direction="out" name="json"/></method>
    <method name="Monitors"><arg type="s" direction="out" name="json"/></method>
    <method name="MoveResize">
      <arg type="t" direction="in" name="id"/>
      <arg type="i" direction="in" name="x"/><arg type="i" direction="in" name="y"/>
      <arg type="i" direction="in" name="width"/><arg type="i" direction="in" name="height"/>
    </method>
    <method name="MoveAll">
      <arg type="s" direction="in" name="targets"/>
    </method>
    <method name="MoveAllOnKey">
      <arg type="s" direction="in" name="accelerator"/>
      <arg type="s" direction="in" name="targets"/>
    </method>
    <method name="WaitFrames">
      <arg type="s" direction="in" name="targets"/>
      <arg type="u" direction="in" name="timeout_ms"/>
      <arg type="b" direction="out" name="landed"/>
      <arg type="t" direction="out" name="when_us"/>
    </method>
    <method name="AnswerOnce">
      <arg type="s" direction="in" name="uuid"/><arg type="s" direction="in" name="what"/>
      <arg type="s" direction="in" name="json"/>
    </method>
    <method name="SetState">
      <arg type="t" direction="in" name="id"/><arg type="s" direction="in" name="state"/>
    </method>
    <method name="KeyBound">
      <arg type="u" direction="in" name="keycode"/><arg type="u" direction="in" name="modifiers"/>
      <arg type="u" direction="out" name="action"/>
    </method>
    <method name="Screenshot"><arg type="s" direction="in" name="path"/></method>
    <method name="ScreenshotArea">
      <arg type="i" direction="in" name="x"/><arg type="i" direction="in" name="y"/>
      <arg type="i" direction="in" name="width"/><arg type="i" direction="in" name="height"/>
      <arg type="s" direction="in" name="path"/>
    </method>
    <method name="XDisplay"><arg type="s" direction="out" name="display"/></method>
    <method name="Ready"><arg type="b" direction="out" name="ready"/></method>
    <method name="Indicators"><arg type="s" direction="out" name="json"/></method>
    <method name="MenuOpen"><arg type="b" direction="out" name="open"/></method>
  </interface>
</node>`;

// The windows whose first frame the Shell has drawn: a test window is ready from then on.
const shown = new Set();

function rectangle(r) {
    return [r.x, r.y, r.width, r.height];
}

function windows() {
    return global.get_window_actors().map(a => a.meta_window)
        .filter(w => w && !w.is_override_redirect());
}

// Mutter 49 replaced get_maximized() with is_maximized(), and maximize() and unmaximize() take
// no flags from then on.
function isMaximized(window) {
    if (typeof window.get_maximized === 'function')
        return window.get_maximized() !== 0;
    return window.is_maximized();
}

function maximize(window) {
    if (typeof window.get_maximized === 'function')
        window.maximize(Meta.MaximizeFlags.BOTH);
    else
        window.maximize();
}

function unmaximize(window) {
    if (typeof window.get_maximized === 'function')
        window.unmaximize(Meta.MaximizeFlags.BOTH);
    else
        window.unmaximize();
}

function byId(id) {
    const window = windows().find(w => w.get_id() === Number(id));
    if (!window)
        throw new Error(`no window ${id}`);
    return window;
}

class TestDesktop {
    Windows() {
        const order = global.display.sort_windows_by_stacking(windows()).map(w => w.get_id());
        return JSON.stringify(windows().map(w => ({
            id: w.get_id(),
            title: w.get_title(),
            pid: w.get_pid(),
            wmClass: w.get_wm_class(),
            client: w.get_client_type() === Meta.WindowClientType.X11 ? 'x11' : 'wayland',
            frame: rectangle(w.get_frame_rect()),
            minimized: w.minimized,
            maximized: isMaximized(w),
            focused: global.display.focus_window === w,
            stackPosition: order.indexOf(w.get_id()),
            shown: shown.has(w.get_id()),
        })));
    }

    Monitors() {
        const layout = Main.layoutManager;
        const manager = global.backend.get_monitor_manager();
        const connectors = new Map();
        for (let n = 0; n < 8; ++n) {
            const index = manager.get_monitor_for_connector(`Meta-${n}`);
            if (index >= 0)
                connectors.set(index, `Meta-${n}`);
        }
        return JSON.stringify(layout.monitors.map(m => ({
            index: m.index, connector: connectors.get(m.index) || '',
            frame: [m.x, m.y, m.width, m.height], scale: m.geometry_scale,
            primary: m.index === layout.primaryIndex,
            workArea: rectangle(layout.getWorkAreaForMonitor(m.index)),
        })));
    }

    MoveResize(id, x, y, width, height) {
        const window = byId(id);
        if (isMaximized(window))
            unmaximize(window);
        window.move_frame(true, x, y);
        window.move_resize_frame(true, x, y, width, height);
    }

    // Every window to its frame at once ([{id, x, y, w, h}]), without waiting for any: what a
    // program could not do faster.
    MoveAll(targets) {
        for (const target of JSON.parse(targets))
            this.MoveResize(target.id, target.x, target.y, target.w, target.h);
    }

    // Every window to its frame at once ([{id, x, y, w, h}]) when the accelerator ("<Control>
    // <Alt>j", as GTK writes it) is next pressed: what a restore from a key press could not do
    // faster, the Shell's way from the key to the binding included. Held once it is bound.
    MoveAllOnKey(accelerator, targets) {
        const display = global.display;
        const action = display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
        if (action === Meta.KeyBindingAction.NONE)
            throw new Error(`${accelerator} is taken`);
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
            Shell.ActionMode.ALL);
        const handler = display.connect('accelerator-activated', (_display, activated) => {
            if (activated !== action)
                return;
            display.disconnect(handler);
            this.MoveAll(targets);
            display.ungrab_accelerator(action);
        });
    }

    // Answers once every window stands at its frame ([{id, x, y, w, h}]), with the moment the
    // last one got there (the monotonic clock, in microseconds), or when the time is up.
    WaitFramesAsync([targets, timeoutMs], invocation) {
        const wanted = JSON.parse(targets);
        let landed = GLib.get_monotonic_time();
        const handlers = [];
        let timeout = 0;
        const all = () => wanted.every(t => {
            const window = windows().find(w => w.get_id() === Number(t.id));
            const r = window ? window.get_frame_rect() : null;
            return r && r.x === t.x && r.y === t.y && r.width === t.w && r.height === t.h;
        });
        const finish = done => {
            for (const [window, handler] of handlers)
                window.disconnect(handler);
            handlers.length = 0;
            if (timeout)
                GLib.source_remove(timeout);
            timeout = 0;
            invocation.return_value(new GLib.Variant('(bt)', [done, landed]));
        };
        if (all()) {
            finish(true);
            return;
        }
        const look = () => {
            landed = GLib.get_monotonic_time();
            if (handlers.length > 0 && all())
                finish(true);
        };
        for (const t of wanted) {
            const window = windows().find(w => w.get_id() === Number(t.id));
            if (!window)
                continue;
            handlers.push([window, window.connect('position-changed', look)]);
            handlers.push([window, window.connect('size-changed', look)]);
        }
        timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, Math.max(timeoutMs, 1), () => {
            timeout = 0;
            finish(false);
            return GLib.SOURCE_REMOVE;
        });
    }

    // The program's extension (`uuid`) answers the program's next read of its windows ('windows')
    // or monitors ('monitors') with `json`, whatever the Shell shows, and says that they changed:
    // a report it never writes, from the Shell's own connection in its current generation.
    AnswerOnce(uuid, what, json) {
        const extension = Main.extensionManager.lookup(uuid);
        const bridge = extension && extension.stateObj ? extension.stateObj._bridge : null;
        if (!bridge)
            throw new Error(`${uuid} is not turned on`);
        const method = {windows: 'WindowsAsync', monitors: 'MonitorsAsync'}[what];
        if (!method)
            throw new Error(`the extension reports no ${what}`);
        bridge[method] = (parameters, invocation) => {
            delete bridge[method];
            bridge._admit(invocation, call => call.return_value(new GLib.Variant('(s)', [json])));
        };
        bridge._changed(what);
    }

    SetState(id, state) {
        const window = byId(id);
        const now = global.get_current_time();
        switch (state) {
        case 'maximized': maximize(window); break;
        case 'minimized': window.minimize(); break;
        case 'normal':
            if (window.minimized)
                window.unminimize();
            if (isMaximized(window))
                unmaximize(window);
            break;
        case 'focused': window.activate(now); break;
        case 'fullscreen': window.make_fullscreen(); break;
        default: throw new Error(`unknown state ${state}`);
        }
    }

    KeyBound(keycode, modifiers) {
        return global.display.get_keybinding_action(keycode, modifiers);
    }

    ScreenshotAsync([path], invocation) {
        this._shoot(invocation, path, (screenshot, stream, done) =>
            screenshot.screenshot(false, stream, done), 'screenshot_finish');
    }

    ScreenshotAreaAsync([x, y, width, height, path], invocation) {
        this._shoot(invocation, path, (screenshot, stream, done) =>
            screenshot.screenshot_area(x, y, width, height, stream, done),
        'screenshot_area_finish');
    }

    _shoot(invocation, path, take, finish) {
        try {
            const stream = Gio.File.new_for_path(path).replace(null, false,
                Gio.FileCreateFlags.NONE, null);
            take(new Shell.Screenshot(), stream, (screenshot, result) => {
                try {
                    screenshot[finish](result);
                    stream.close(null);
                    invocation.return_value(null);
                } catch (e) {
                    invocation.return_dbus_error('local.ostrel.TestDesktop.Error', String(e));
                }
            });
        } catch (e) {
            invocation.return_dbus_error('local.ostrel.TestDesktop.Error', String(e));
        }
    }

    XDisplay() {
        return GLib.getenv('DISPLAY') || '';
    }

    // Where the AppIndicator extension shows its StatusNotifier icons in the top bar, each with
    // the items its menu holds: the extension reads an icon's menu from its program after it
    // shows the icon (GNOME 50's takes a moment), and a click on an icon whose menu is still
    // empty does nothing.
    Indicators() {
        const found = [];
        for (const [key, indicator] of Object.entries(Main.panel.statusArea)) {
            if (!key.includes('appindicator') || !indicator || !indicator.container)
                continue;
            const actor = indicator.container;
            if (!actor.visible || !actor.mapped)
                continue;
            const [x, y] = actor.get_transformed_position();
            const [width, height] = actor.get_transformed_size();
            const items = indicator.menu ? indicator.menu.numMenuItems : 0;
            found.push([Math.round(x), Math.round(y), Math.round(width), Math.round(height),
                items]);
        }
        return JSON.stringify(found);
    }

    // Whether a menu of the top bar is open (an icon's menu included).
    MenuOpen() {
        return Boolean(Main.panel.menuManager.activeMenu);
    }

    // Started up, with the overview gone: the desktop as a person works with it.
    Ready() {
        return !Main.layoutManager._startingUp && !Main.overview.visible &&
            !Main.overview.animationInProgress;
    }
}

class TestDesktopExtension {
    enable() {
        // A session starts in the overview; the tests work on the desktop, as a person does
        // once they have started working.
        if (Main.layoutManager._startingUp)
            this._startup = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        else
            Main.overview.hide();
        const follow = window => {
            const actor = window.get_compositor_private();
            if (!actor)
                return;
            const id = window.get_id();
            actor.connect('first-frame', () => shown.add(id));
            window.connect('unmanaged', () => shown.delete(id));
        };
        this._created = global.display.connect('window-created', (display, window) => follow(window));
        for (const window of windows())
            shown.add(window.get_id());
        this._object = Gio.DBusExportedObject.wrapJSObject(XML, new TestDesktop());
        this._object.export(Gio.DBus.session, '/local/ostrel/TestDesktop');
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'local.ostrel.TestDesktop',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        if (this._startup)
            Main.layoutManager.disconnect(this._startup);
        global.display.disconnect(this._created);
        this._object.unexport();
        Gio.bus_unown_name(this._name);
    }
}
