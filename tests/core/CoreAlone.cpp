// Nothing runs here: the program exists to be linked. Every object of the
// core goes into it with Qt Core and no other Qt library, so a core object
// that calls into any other leaves a symbol the link cannot find.
int main() { return 0; }
