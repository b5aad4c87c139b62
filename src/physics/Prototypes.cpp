/*
 * Frees a collision prototype's owned vertex and index blocks with std::free and deletes its
 * cooked stream.
 */
#include "physics/Prototypes.h"

#include "physics/MemoryStreams.h"

#include <cstdlib>

namespace Physics {

CollisionShapePrototype::~CollisionShapePrototype()
{
    std::free(vertices);
    std::free(indices);
    delete cooked;
}

} // namespace Physics
