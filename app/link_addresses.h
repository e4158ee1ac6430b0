// The web addresses of the link labels in the start window and the main window's left bar.
// They come from the build (the compile definitions QUELMAR_LINK_1 … QUELMAR_LINK_6); a link
// whose address the build does not give is not shown, so that no label opens an address
// that no server has.
#pragma once
#include <vector>

#include "support/text.h"

// The six links in a fixed order: 1 官方网站, 2 官方QQ群, 3 支持作者, 4 … 6 the partner
// sites (攻略大全, 资料图鉴, 玩家论坛). Empty texts for the links the build leaves out.
enum class Link { Website = 0, ChatGroup, Support, Guide, Atlas, Forum };
inline constexpr int kLinkCount = 6;
std::vector<Text> BuildLinkAddresses();
