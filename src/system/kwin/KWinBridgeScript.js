// The program's side inside KWin (5.27 to 6.7): reports every window and screen to the
// program's D-Bus object and moves windows when the program asks. A script cannot be called over
// D-Bus, so it asks the program for work: each Poll is answered (late) with the commands
// waiting, then the next Poll goes out. Everything else is reported as it happens. Each call
// names the generation, which the program makes anew for each load and takes from nobody else.
//
// What differs between KWin's generations, each read where it is:
// - the windows: workspace.windowList() and windowAdded/windowRemoved (6) or clientList() and
//   clientAdded/clientRemoved (5.27); 6's list also holds the windows X clients map past KWin,
//   which the script leaves out;
// - an X client on Xwayland: windowId is its X window on 5.27 and undefined on 6, where only
//   the object's own name (KWin::X11Window) tells it apart from a native window;
// - the maximized state: maximizeMode (5.27 and 6), else the clientMaximizeSet signal;
// - the outputs: workspace.screens and screenOrder (the first is the primary one) on 6, with
//   no pixel size; numScreens and clientArea(option, index, desktop) on 5.27, without names;
// - the virtual desktop: Window.desktops (6) or Window.desktop (5.27).
//
// The program replaces these before loading the script:
var SERVICE = '@SERVICE@';
var PATH = '@PATH@';
var IFACE = 'org.ostrel.KWinBridge';
var GENERATION = '@GENERATION@';

var kwin6 = typeof workspace.windowList === 'function';

function windows() {
    return kwin6 ? workspace.windowList() : workspace.clientList();
}

function send(member, data) {
    callDBus(SERVICE, PATH, IFACE, member, GENERATION, JSON.stringify(data));
}

function now() {
    return Date.now();
}

// ---- what a window is ----

var maximized = {};   // id -> bool, from the maximize signals (5.27 has no property for it)

function idOf(w) {
    return String(w.internalId);
}

// An X client on Xwayland, as against a native Wayland window.
function isX11(w) {
    if (w.windowId !== undefined) return w.windowId > 0;
    return /X11Window\(/.test(String(w));
}

// Its X window where KWin tells it (5.27); 0 where it does not.
function x11WindowOf(w) {
    return typeof w.windowId === 'number' && w.windowId > 0 ? w.windowId : 0;
}

function typeOf(w) {
    if (w.desktopWindow) return 'desktop';
    if (w.dock) return 'dock';
    if (w.dialog) return 'dialog';
    if (w.utility) return 'utility';
    if (w.toolbar) return 'toolbar';
    if (w.menu || w.dropdownMenu || w.popupMenu || w.comboBox) return 'menu';
    if (w.splash) return 'splash';
    if (w.notification || w.criticalNotification || w.onScreenDisplay) return 'notification';
    if (w.normalWindow) return 'normal';
    return 'other';
}

function rectOf(r) {
    return {x: r.x, y: r.y, w: r.width, h: r.height};
}

// A frame as KWin gives it (width, height) against one as the program sends it (w, h).
function sameRect(a, b) {
    return a.x === b.x && a.y === b.y && a.width === b.w && a.height === b.h;
}

function isMaximized(w) {
    if (w.maximizeMode !== undefined) return w.maximizeMode !== 0;
    var id = idOf(w);
    if (maximized[id] !== undefined) return maximized[id];
    // Maximized before the script came: its frame fills the area maximized windows get.
    try {
        var a = workspace.clientArea(KWin.MaximizeArea, w);
        var f = w.frameGeometry;
        return w.maximizable && a.x === f.x && a.y === f.y && a.width === f.width && a.height === f.height;
    } catch (e) {
        return false;
    }
}

function onCurrentDesktop(w) {
    if (!w.onAllDesktops) {
        var current = workspace.currentDesktop;
        if (typeof current === 'number') {
            if (w.desktop !== current && w.desktop !== -1) return false;
        } else {
            var list = w.desktops || [];
            var found = list.length === 0;
            for (var i = 0; i < list.length; ++i) {
                if (list[i] === current || (list[i] && current && list[i].id === current.id)) found = true;
            }
            if (!found) return false;
        }
    }
    var activities = w.activities || [];
    if (activities.length > 0 && workspace.currentActivity
        && activities.indexOf(workspace.currentActivity) < 0) return false;
    return true;
}

function record(w) {
    var f = w.frameGeometry;
    return {
        id: idOf(w), pid: w.pid > 0 ? w.pid : 0, xid: x11WindowOf(w),
        app: String(w.desktopFileName || ''), cls: String(w.resourceClass || ''),
        // A native window's resource name is its executable's; the instance X11 clients report
        // is the toolkit's program name, which the app id stands for here.
        inst: String(isX11(w) ? (w.resourceName || '') : (w.desktopFileName || w.resourceClass || '')),
        title: String(w.caption || ''),
        type: typeOf(w), transient: !!w.transient, skip: !!w.skipTaskbar,
        min: !!w.minimized, fs: !!w.fullScreen, max: isMaximized(w),
        cur: onCurrentDesktop(w), op: w.opacity === undefined ? 1 : w.opacity,
        so: w.stackingOrder === undefined ? 0 : w.stackingOrder,
        x: f.x, y: f.y, w: f.width, h: f.height
    };
}

// ---- screens ----

function screens() {
    var list = [];
    if (kwin6 && workspace.screens) {
        // KWin's order of its outputs, the primary one first, where it keeps one.
        var order = workspace.screenOrder || workspace.screens;
        for (var i = 0; i < order.length; ++i) {
            var o = order[i];
            var g = o.geometry;
            var a = workspace.clientArea(KWin.MaximizeArea, o, workspace.currentDesktop);
            // No pixel size on 6.3 and later: the output devices give it.
            var pixels = o.pixelSize;
            list.push({index: i, name: String(o.name), x: g.x, y: g.y, w: g.width, h: g.height,
                       ax: a.x, ay: a.y, aw: a.width, ah: a.height, scale: o.devicePixelRatio,
                       pw: pixels ? pixels.width : 0, ph: pixels ? pixels.height : 0});
        }
        return list;
    }
    for (var j = 0; j < workspace.numScreens; ++j) {
        var s = workspace.clientArea(KWin.ScreenArea, j, workspace.currentDesktop);
        var m = workspace.clientArea(KWin.MaximizeArea, j, workspace.currentDesktop);
        list.push({index: j, name: '', x: s.x, y: s.y, w: s.width, h: s.height,
                   ax: m.x, ay: m.y, aw: m.width, ah: m.height});
    }
    return list;
}

// What the program was last told of the screens, to tell it again only when that changed.
var screensSent = '';

function sendScreens() {
    var list = screens();
    screensSent = JSON.stringify(list);
    send('Screens', {screens: list});
}

// A panel or dock that comes, goes or moves changes the work areas and no output: KWin has no
// signal for that, so they are looked at again once it has taken such a window in.
var areasTimer = new QTimer();
areasTimer.singleShot = true;
areasTimer.interval = 50;
areasTimer.timeout.connect(function () {
    if (JSON.stringify(screens()) !== screensSent) sendScreens();
});

function areasMayHaveChanged() {
    if (!areasTimer.active) areasTimer.start();
}

// ---- following windows ----

// The windows by id, once their signals are connected: a restore's moves and the reports of
// their frames find each window here rather than in KWin's whole list, once for each.
var followed = {};
var pending = {};     // id -> true: a report of it waits for the end of this turn
var flushTimer = new QTimer();
flushTimer.singleShot = true;
flushTimer.interval = 0;
flushTimer.timeout.connect(function () {
    var out = [];
    for (var id in pending) {
        if (followed[id]) out.push(record(followed[id]));
    }
    pending = {};
    if (out.length > 0) send('Windows', {windows: out});
});

function changedId(id) {
    pending[id] = true;
    if (!flushTimer.active) flushTimer.start();
}

function changed(w) {
    changedId(idOf(w));
}

function follow(w) {
    var id = idOf(w);
    if (followed[id]) return;
    followed[id] = w;
    var report = function () { changedId(id); };
    var names = ['frameGeometryChanged', 'captionChanged', 'minimizedChanged', 'fullScreenChanged',
                 'desktopChanged', 'desktopsChanged', 'activitiesChanged', 'stackingOrderChanged',
                 'opacityChanged', 'skipTaskbarChanged', 'windowClassChanged', 'desktopFileNameChanged',
                 'maximizedChanged', 'transientChanged', 'clientMinimized', 'clientUnminimized',
                 'onAllDesktopsChanged'];
    for (var i = 0; i < names.length; ++i) {
        if (w[names[i]] && typeof w[names[i]].connect === 'function') w[names[i]].connect(report);
    }
    if (w.clientMaximizedStateChanged) {
        w.clientMaximizedStateChanged.connect(function (c, h, v) {
            maximized[id] = !!(h || v);
            changed(w);
        });
    }
}

// KWin 6 lists the windows that X clients map past the window manager (menus, tooltips, the
// program's own outlines) beside the managed ones; 5.27 never did. They are not the user's to
// arrange, and the program's outlines would stand over the windows they outline.
function managed(w) {
    return w.managed !== false;
}

var docks = {};       // id -> true: a panel or dock whose moves are followed

function watchDock(w) {
    if (!w.dock || docks[idOf(w)] || !w.frameGeometryChanged) return;
    docks[idOf(w)] = true;
    w.frameGeometryChanged.connect(areasMayHaveChanged);
}

function added(w) {
    // Panels are not all managed: a layer-shell one is not.
    areasMayHaveChanged();
    watchDock(w);
    if (!managed(w)) return;
    follow(w);
    changed(w);
}

function removed(w) {
    areasMayHaveChanged();
    var id = idOf(w);
    delete docks[id];
    if (!followed[id]) return;
    delete followed[id];
    delete maximized[id];
    delete pending[id];
    send('Removed', {id: id});
    endMovesOf(id, 'gone');
}

(function () {
    var list = windows();
    for (var i = 0; i < list.length; ++i) watchDock(list[i]);
})();

if (kwin6) {
    workspace.windowAdded.connect(added);
    workspace.windowRemoved.connect(removed);
} else {
    workspace.clientAdded.connect(added);
    workspace.clientRemoved.connect(removed);
    workspace.clientMaximizeSet.connect(function (c, h, v) {
        maximized[idOf(c)] = !!(h || v);
        changed(c);
    });
}

function everything() {
    var list = windows();
    var out = [];
    for (var i = 0; i < list.length; ++i) {
        if (!managed(list[i])) continue;
        follow(list[i]);
        out.push(record(list[i]));
    }
    return out;
}

function sendAll() {
    var list = screens();
    screensSent = JSON.stringify(list);
    send('All', {api: kwin6 ? 6 : 5, windows: everything(), screens: list});
}

var screenSignals = ['numberScreensChanged', 'screenResized', 'virtualScreenGeometryChanged',
                     'virtualScreenSizeChanged', 'screensChanged', 'screenOrderChanged'];
for (var k = 0; k < screenSignals.length; ++k) {
    if (workspace[screenSignals[k]] && typeof workspace[screenSignals[k]].connect === 'function') {
        workspace[screenSignals[k]].connect(sendScreens);
    }
}
// Another desktop or activity shows other windows, and the work areas may differ.
var desktopSignals = ['currentDesktopChanged', 'currentActivityChanged'];
for (var d = 0; d < desktopSignals.length; ++d) {
    if (workspace[desktopSignals[d]] && typeof workspace[desktopSignals[d]].connect === 'function') {
        workspace[desktopSignals[d]].connect(sendAll);
    }
}

// ---- moves ----

var moves = {};       // seq -> move

function finish(move, outcome) {
    if (move.done) return;
    move.done = true;
    delete moves[move.seq];
    if (move.timer) move.timer.stop();
    if (move.hook) move.window.frameGeometryChanged.disconnect(move.hook);
    var f = move.window ? move.window.frameGeometry : null;
    send('Moved', {seq: move.seq, outcome: outcome, frame: f ? rectOf(f) : null});
}

function endMovesOf(id, outcome) {
    for (var seq in moves) {
        if (moves[seq].id === id) {
            moves[seq].window = null;
            moves[seq].hook = null;
            finish(moves[seq], outcome);
        }
    }
}

// Looks again once the frame has been still for the time asked: at the target and still for
// `hold` ms is "reached"; still elsewhere for `quiet` ms after a change is "settled" (the client
// chose its own size, or put it back). A native window's frame takes a new size only once the
// client has drawn itself at that size, so reaching the target is its answer (hold 0); KWin
// gives an X client its frame at once, before the client has seen it, so that one is held a
// while for a client that puts its own size back. A frame that has not changed at all by the
// deadline is a client that did not answer ("timedOut"): one that cannot take the frame asked
// because of its own limits is answered before it is asked (see startMove).
function look(move) {
    if (move.done) return;
    var t = now();
    var w = move.window;
    var quietFor = t - move.lastChange;
    if (t >= move.deadline) {
        finish(move, move.changes > 0 || sameRect(w.frameGeometry, move.target) ? 'settled' : 'timedOut');
        return;
    }
    if (quietFor >= move.hold && sameRect(w.frameGeometry, move.target)) {
        finish(move, 'reached');
        return;
    }
    if (quietFor >= move.quiet && move.changes > 0) {
        finish(move, 'settled');
        return;
    }
    var next = quietFor < move.hold ? move.hold : move.quiet;
    var wait = Math.max(1, Math.min(move.deadline - t, quietFor >= next ? move.quiet : next - quietFor));
    move.timer.interval = wait;
    move.timer.start();
}

// What KWin draws around the client: the frame less the client (clientGeometry, 6); on 5.27 a
// native window's buffer inside its frame (a server-side decoration) or none (a client-side one,
// whose frame is the client's own window geometry); unknown for an X client there (0).
function decorationOf(w) {
    var f = w.frameGeometry;
    var c = w.clientGeometry || (isX11(w) ? null : w.bufferGeometry);
    if (!c || c.width > f.width || c.height > f.height) return {w: 0, h: 0};
    return {w: f.width - c.width, h: f.height - c.height};
}

// The frame KWin gives a window asked for `target`: the window's own limits (its minimum and
// maximum size, which are its client's) hold its size, the decoration around it added.
function limitedFrame(w, target) {
    var min = w.minSize;
    var max = w.maxSize;
    if (!min || !max) return target;
    var d = decorationOf(w);
    var width = Math.min(Math.max(target.w, Math.round(min.width) + d.w), Math.round(max.width) + d.w);
    var height = Math.min(Math.max(target.h, Math.round(min.height) + d.h), Math.round(max.height) + d.h);
    return {x: target.x, y: target.y, w: width, h: height};
}

function startMove(cmd) {
    var w = followed[cmd.id] || null;
    var move = {seq: cmd.seq, id: cmd.id, window: w, target: {x: cmd.x, y: cmd.y, w: cmd.w, h: cmd.h},
                quiet: cmd.quiet, hold: w && isX11(w) ? (cmd.hold || 0) : 0,
                deadline: now() + cmd.timeout, changes: 0, lastChange: now(), done: false};
    if (!w) {
        move.done = true;
        send('Moved', {seq: cmd.seq, outcome: 'gone', frame: null});
        return;
    }
    // A later move of the same window answers the earlier one first.
    for (var seq in moves) {
        if (moves[seq].id === cmd.id) finish(moves[seq], 'settled');
    }
    if (w.fullScreen || (!w.moveable && !w.resizeable)) {
        move.done = true;
        send('Moved', {seq: cmd.seq, outcome: 'refused', frame: rectOf(w.frameGeometry)});
        return;
    }
    moves[move.seq] = move;
    move.timer = new QTimer();
    move.timer.singleShot = true;
    move.timer.timeout.connect(function () { look(move); });
    move.hook = function () {
        move.changes += 1;
        move.lastChange = now();
        // A native window has drawn itself at the size asked: that is its answer.
        if (move.hold === 0 && sameRect(w.frameGeometry, move.target)) look(move);
    };
    if (w.minimized) w.minimized = false;
    if (isMaximized(w)) {
        w.setMaximize(false, false);
        maximized[cmd.id] = false;
    }
    // Already where its own limits let KWin put it, short of the target (a minimum size above
    // the size asked): nothing will change, and the client will not be asked, so that is its
    // answer now rather than at the deadline.
    var limited = limitedFrame(w, move.target);
    if (!sameRect(w.frameGeometry, move.target) && sameRect(w.frameGeometry, limited)) {
        move.done = true;
        delete moves[move.seq];
        send('Moved', {seq: cmd.seq, outcome: 'settled', frame: rectOf(w.frameGeometry)});
        return;
    }
    w.frameGeometryChanged.connect(move.hook);
    var before = rectOf(w.frameGeometry);
    // Asked for no less than its limits allow: asked for less, KWin 5.27 sends a native window
    // the size it already has and waits for an answer that never comes, leaving it in place.
    w.frameGeometry = {x: limited.x, y: limited.y, width: limited.w, height: limited.h};
    // KWin sets an X client's frame at once: one it left as it was is where its limits hold it
    // (the decoration an X client's minimum adds is not known to 5.27's scripts).
    if (isX11(w) && move.changes === 0 && sameRect(w.frameGeometry, before)
        && !sameRect(w.frameGeometry, limited)) {
        finish(move, 'settled');
        return;
    }
    // What the assignment changed at once counts as a change like any later one.
    move.lastChange = now();
    look(move);
}

// Sets every frame and answers at once, without waiting for any window: the least a restore
// can cost. Only the road benchmark asks for this (its floor); the program never does.
function setFrames(cmd) {
    for (var j = 0; j < cmd.frames.length; ++j) {
        var t = cmd.frames[j];
        var w = followed[t.id];
        if (w) w.frameGeometry = {x: t.x, y: t.y, width: t.w, height: t.h};
    }
    send('Done', {seq: cmd.seq});
}

function run(cmd) {
    if (cmd.op === 'move') startMove(cmd);
    else if (cmd.op === 'frames') setFrames(cmd);
    else if (cmd.op === 'all') sendAll();
}

function poll() {
    callDBus(SERVICE, PATH, IFACE, 'Poll', GENERATION, function (reply) {
        var commands = [];
        try {
            commands = JSON.parse(String(reply));
        } catch (e) {
            commands = [];
        }
        for (var i = 0; i < commands.length; ++i) {
            try {
                run(commands[i]);
            } catch (e) {
                if (commands[i].op === 'move') send('Moved', {seq: commands[i].seq, outcome: 'refused', frame: null});
            }
        }
        poll();
    });
}

sendAll();
poll();
