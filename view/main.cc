// pixview: the live preview page for writing pictures, served on this machine.
#include "view/server.h"

int main(int argc, char** argv) { return pixview::run_pixview(argc, argv); }
