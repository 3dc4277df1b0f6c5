// The pages and files of the home-network server, prepared from the built-in assets.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace ravik::remote {

// Replaces every key in one pass: inserted texts are never searched again.
std::string replaceAll(std::string_view text,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> keys);

std::string base64(std::string_view bytes);
// "data:image/png;base64," and the built-in icon.
const std::string& iconDataUrl();

// The phone page with the icon filled in; built once.
const std::string& phonePage();

// The @font-face rules of an application page that the phone and locked pages use: AtariST and
// Barlow except its weight 500.
std::string fontRules(std::string_view appPage);
// fontRules of the application page the loopback server delivers; built once.
const std::string& fontsCss();

}  // namespace ravik::remote
