// color_t, the colour every drawing call takes. Channels are sRGB-encoded values from 0 to 1;
// alpha is straight (not premultiplied). A colour with alpha exactly 0 counts as "not given"
// wherever the theme fills in missing colours.
#pragma once

namespace vuzar {

struct color_t {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

}  // namespace vuzar
