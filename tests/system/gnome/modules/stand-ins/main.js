// The Shell's ui/main.js as far as the extension uses it: the monitors and their work areas, and
// the window manager's key bindings (recorded for the check).
export const bound = new Map();
// Every binding ever made.
export const added = [];

export const layoutManager = {
    monitors: [{index: 0, x: 0, y: 0, width: 1920, height: 1080, geometry_scale: 1}],
    primaryIndex: 0,
    connect: () => 1,
    disconnect: () => {},
    getWorkAreaForMonitor: () => ({x: 0, y: 32, width: 1920, height: 1048}),
};

export const wm = {
    addKeybinding: (name, settings, flags, modes, handler) => {
        bound.set(name, handler);
        added.push(name);
        return 200 + bound.size;
    },
    removeKeybinding: name => bound.delete(name),
};
