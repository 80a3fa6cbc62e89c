// What the extension uses of the Shell's own library.
export default {
    WindowTracker: {
        get_default: () => ({get_window_app: () => ({get_id: () => 'org.example.Editor.desktop'})}),
    },
    ActionMode: {NORMAL: 1, OVERVIEW: 2},
};
