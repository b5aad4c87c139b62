#include "Run.h"

int main(int argc, char** argv)
{
    return AssetProcessorMain(argc, argv);
}
