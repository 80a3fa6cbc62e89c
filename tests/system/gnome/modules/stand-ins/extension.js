// The Shell's extensions/extension.js: the base class of an extension, with its metadata and
// settings (kept in memory here).
export class Extension {
    constructor(metadata) {
        this.metadata = metadata;
    }

    getSettings() {
        const values = new Map();
        return {
            settings_schema: {list_keys: () => ['hotkey-1', 'hotkey-2']},
            set_strv: (key, value) => values.set(key, value),
            get_strv: key => values.get(key) || [],
            reset: key => values.delete(key),
        };
    }
}
