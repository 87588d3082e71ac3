#include "service/service_program.h"

int main(int argc, char** argv) { return harlix::service::runCommandLine(argc, argv); }
