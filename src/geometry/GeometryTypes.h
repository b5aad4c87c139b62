// The small vector types that the text parsers fill (16 bytes each, four 32-bit floats).
#pragma once

struct Vector3f {
    float x = 0, y = 0, z = 0, w = 0; // w: the fourth component, 0 after Parse<Vector3f>
};

struct Vector4f {
    float x = 0, y = 0, z = 0, w = 0;
};

struct Quaternionf {
    float x = 0, y = 0, z = 0, w = 0; // stored and read in the order x, y, z, w
};
