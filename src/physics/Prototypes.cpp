#include "Prototypes.h"

#include "MemoryStreams.h"

#include <cstdlib>

namespace Physics {

CollisionShapePrototype::~CollisionShapePrototype()
{
    std::free(vertices);
    std::free(indices);
    delete cooked;
}

} // namespace Physics
