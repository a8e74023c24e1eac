// Stands in front of the real header for the sources of the libraries that
// use Qt Core only, the core's among them: every Gui and Widgets header
// reaches this one, so a window include there stops the build here instead
// of tying the library to a display.
#error "this library uses Qt Core only; put this code in a module of its own behind an interface"
