// Writes the client's icon library (see ClientIconLibrary.h) at build time:
//   mailhost-iconlib <output file>
#include <cstdio>

#include "platform/outlook/ui/ClientIconLibrary.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mailhost-iconlib <output file>\n");
        return 2;
    }
    if (!Win::WriteIconLibrary(QString::fromLocal8Bit(argv[1]), Outlook::ClientIconLibrary())) {
        std::fprintf(stderr, "mailhost-iconlib: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
