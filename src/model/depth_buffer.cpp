/*
 * Starts each pixel at minus infinity, below any finite depth drawn.
 */
#include "model/depth_buffer.h"

DepthBuffer::DepthBuffer(PictureSize size)
    : size_(size), depths_(size_t(size.width) * size.height, empty) {}
