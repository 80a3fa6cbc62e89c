
function init() {
    return new TestDesktopExtension();
}
