
class OstrelExtension {
    enable() {
        const metadata = ExtensionUtils.getCurrentExtension().metadata;
        // One settings object for as long as the Shell keeps the extension, not one for each
        // time it is turned on: an old one collected while dconf told of a change (turning
        // extensions off and on is such a change) could hold the Shell for good. gjs 1.74
        // finalizes it holding its own toggle lock and waits in g_object_unref for GLib's lock of
        // weak references, which dconf's thread holds in g_weak_ref_get on a settings object
        // while it waits for the toggle lock.
        this._settings ??= ExtensionUtils.getSettings();
        this._bridge = new OstrelBridge(this._settings, metadata);
    }

    disable() {
        this._bridge.destroy();
        this._bridge = null;
    }
}

function init() {
    return new OstrelExtension();
}
