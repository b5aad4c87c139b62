#include "GffDump.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    return GffDumpMain(std::vector<std::string>(argv + 1, argv + argc));
}
