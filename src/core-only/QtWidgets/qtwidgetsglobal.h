// Stands in front of the real header for the core's own sources only: every
// Gui and Widgets header reaches this one, so a window include in the core
// stops the build here instead of tying the core to a display.
#error "pemtar_core uses Qt Core only; put this code in a module of its own behind an interface"
