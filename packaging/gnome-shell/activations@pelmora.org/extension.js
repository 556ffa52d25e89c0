// Tells Pelmora which window has the focus: the signal Focused(pid, app id) at each change, and
// Current() for the window in front now. They come from the shell's own connection to the session
// bus, the one that owns org.gnome.Shell, which is how Pelmora knows them for the shell's.
// This is the script GNOME Shell 43 and 44 load; activations-45@pelmora.org is the same as the ES
// module that 45 and later load instead, and the two keep the same D-Bus interface.
/* exported init */
const { Gio, GLib, Shell } = imports.gi;

const FocusInterface = `
<node>
  <interface name="org.pelmora.Focus">
    <method name="Current">
      <arg type="u" direction="out" name="pid"/>
      <arg type="s" direction="out" name="appId"/>
    </method>
    <signal name="Focused">
      <arg type="u" name="pid"/>
      <arg type="s" name="appId"/>
    </signal>
  </interface>
</node>`;

class FocusReporter {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(FocusInterface, this);
        this._object.export(Gio.DBus.session, '/org/pelmora/Focus');
        this._focusChanged = global.display.connect('notify::focus-window', () => this._report());
    }

    disable() {
        global.display.disconnect(this._focusChanged);
        this._object.unexport();
        this._object = null;
    }

    // The focused window's process and its app's desktop file id, else the id the window gives itself.
    Current() {
        const window = global.display.focus_window;
        if (!window)
            return [0, ''];
        const app = Shell.WindowTracker.get_default().get_window_app(window);
        const appId = app && !app.is_window_backed()
            ? app.get_id()
            : window.get_gtk_application_id() || window.get_wm_class() || '';
        return [Math.max(window.get_pid(), 0), appId];
    }

    _report() {
        if (global.display.focus_window)
            this._object.emit_signal('Focused', new GLib.Variant('(us)', this.Current()));
    }
}

function init() {
    return new FocusReporter();
}
