/* Ostrel for GNOME Shell 43 and 44. Built from bridge.js; edit that file instead. */
/* exported init */
'use strict';

const {Gio, GLib, Meta, Shell} = imports.gi;
const Main = imports.ui.main;
const ExtensionUtils = imports.misc.extensionUtils;

