// The icon registry, its size variants and draw_icon; see icons.h.
#include "vuzar/images/icons.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "base/fatal.h"
#include "base/message.h"
#include "vuzar/app/app_file.h"
#include "vuzar/draw/draw_list.h"
#include "vuzar/draw/sheet.h"
#include "vuzar/images/builtin_icons.h"
#include "vuzar/images/svg.h"
#include "vuzar/text/font.h"

namespace vuzar {

namespace {

// UI thread only.
std::unordered_map<std::string, std::unique_ptr<icon_t>> icon_registry;
std::unordered_map<std::string, std::unique_ptr<icon_t>> icon_variants;  // "name@px"
std::vector<std::string> icon_unknown_names;

}  // namespace

bool icon_p_is_variant_of(std::string_view key, std::string_view name) {
    if (key.size() < name.size() + 2 || !key.starts_with(name) || key[name.size()] != '@') return false;
    for (size_t i = name.size() + 1; i < key.size(); ++i)
        if (key[i] < '0' || key[i] > '9') return false;
    return true;
}

std::unique_ptr<icon_t> icon_svg_new(std::string_view svg, int64_t base_size) {
    auto icon = std::make_unique<icon_t>();
    icon->svg = std::string(svg);
    icon->w = icon->h = static_cast<float>(base_size);
    return icon;
}

void icon_store(std::string_view name, std::unique_ptr<icon_t> icon) {
    icon_registry[std::string(name)] = std::move(icon);
    std::erase_if(icon_variants, [&](const auto& entry) { return icon_p_is_variant_of(entry.first, name); });
}

bool icon_add_svg_text(std::string_view name, std::string_view svg, int64_t base_size) {
    if (base_size < 1 || base_size > ICON_MAX_SIZE) return false;
    if (!svg_draws(svg, base_size)) return false;
    icon_store(name, icon_svg_new(svg, base_size));
    return true;
}

bool icon_add_svg_file(std::string_view name, std::string_view path, int64_t base_size) {
    std::string full = app_file(path);
    if (full.empty()) return false;
    std::ifstream file(full, std::ios::binary);
    if (!file) return false;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return false;
    return icon_add_svg_text(name, text, base_size);
}

icon_t* icon_get(std::string_view name) {
    auto found = icon_registry.find(std::string(name));
    if (found != icon_registry.end()) return found->second.get();
    std::string source = icon_builtin_source(name);
    if (source.empty()) return nullptr;
    icon_store(name, icon_svg_new(source, 24));
    return icon_registry[std::string(name)].get();
}

icon_t* icon_get_or_warn(std::string_view name) {
    icon_t* icon = icon_get(name);
    if (icon || name.empty()) return icon;
    for (const std::string& known : icon_unknown_names)
        if (known == name) return nullptr;
    icon_unknown_names.emplace_back(name);
    std::string warning = base::message(
        "vuzar: no icon named \"%\" is registered; register it (icon_add_svg_file) or pass a built-in ICON_ name.",
        name);
    std::fprintf(stderr, "WARNING %s\n", warning.c_str());
    return nullptr;
}

icon_t* icon_variant(std::string_view name, const icon_t& icon, int64_t px) {
    if (px <= 0) return nullptr;
    std::string key = base::message("%@%", name, px);
    auto found = icon_variants.find(key);
    if (found != icon_variants.end()) return found->second->packed ? found->second.get() : nullptr;
    auto variant = std::make_unique<icon_t>();
    variant->w = variant->h = static_cast<float>(px);
    svg_pixels_t pixels = svg_to_pixels(icon.svg, px);
    if (pixels.ok) {
        // A full sheet is cleared here, which drops the earlier variants; this one is stored
        // after that, with its place in the new sheet.
        sheet_uv_t uv = font_add_image(pixels.pixels.data(), px, px);
        variant->u0 = uv.u0;
        variant->v0 = uv.v0;
        variant->u1 = uv.u1;
        variant->v1 = uv.v1;
        variant->packed = true;
    }
    icon_t* result = variant.get();
    icon_variants[key] = std::move(variant);
    return result->packed ? result : nullptr;
}

icon_t& icon_packed(icon_t& icon) {
    base::fatal_if(!icon.svg.empty(), "an SVG icon is drawn per size (icon_variant)");
    if (icon.packed) return icon;
    if (icon.font) {
        const font_letter_t* letter = font_letter(icon.font, icon.codepoint, 0);
        icon.u0 = letter->u0;
        icon.v0 = letter->v0;
        icon.u1 = letter->u1;
        icon.v1 = letter->v1;
        icon.w = letter->w;
        icon.h = letter->h;
    } else {
        sheet_uv_t uv = font_add_image(icon.pixels.data(), static_cast<int64_t>(icon.w), static_cast<int64_t>(icon.h));
        icon.u0 = uv.u0;
        icon.v0 = uv.v0;
        icon.u1 = uv.u1;
        icon.v1 = uv.v1;
    }
    icon.packed = true;
    return icon;
}

void icon_sheet_flushed() {
    for (auto& entry : icon_registry) entry.second->packed = false;
    icon_variants.clear();
}

int64_t icon_variant_count() {
    return static_cast<int64_t>(icon_variants.size());
}

void draw_icon(rect_t rect, std::string_view name, color_t color, bool mirrored) {
    icon_t* icon = icon_get_or_warn(name);
    if (!icon) return;
    rect_t target = rect;
    if (icon->w > 0 && icon->h > 0) {
        float s = std::min(rect.w / icon->w, rect.h / icon->h);
        target = {rect.x + (rect.w - icon->w * s) / 2, rect.y + (rect.h - icon->h * s) / 2, icon->w * s, icon->h * s};
    }
    rect_t quad;
    float u0, v0, u1, v1;
    if (!icon->svg.empty()) {
        float px = std::trunc(target.w + 0.5f);
        // Written so that a size that is not a number draws nothing.
        if (!(px >= 1) || !std::isfinite(px)) return;
        int64_t variant_px = px > static_cast<float>(ICON_MAX_SIZE) ? ICON_MAX_SIZE : static_cast<int64_t>(px);
        icon_t* variant = icon_variant(name, *icon, variant_px);
        if (!variant) return;
        quad = {std::floor((target.w - px) / 2 + target.x + 0.5f), std::floor((target.h - px) / 2 + target.y + 0.5f),
                px, px};
        u0 = variant->u0, v0 = variant->v0, u1 = variant->u1, v1 = variant->v1;
    } else {
        icon_t& packed = icon_packed(*icon);
        quad = snap_rect(target);
        u0 = packed.u0, v0 = packed.v0, u1 = packed.u1, v1 = packed.v1;
    }
    if (mirrored) std::swap(u0, u1);
    emit_quad(quad, u0, v0, u1, v1, color, color, color, color, 0);
}

}  // namespace vuzar
