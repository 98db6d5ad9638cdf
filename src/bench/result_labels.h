// The words of the result box and of the report, in Shift-JIS: the three rows and their units.
#pragma once

#include <string_view>

namespace kombalt::label {

constexpr std::string_view kChars = "\x95\xb6\x8e\x9a\x8f\x6f\x97\xcd";          // 文字出力
constexpr std::string_view kLines = "\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b";  // スクロール
constexpr std::string_view kPoints =
    "\x93\xc6\x92\x66\x95\xce\x8c\xa9\x95\x5d\x89\xbf";      // 独断偏見評価
constexpr std::string_view kCharUnit = "\x8e\x9a/\x95\x62";  // 字/秒
constexpr std::string_view kLineUnit = "\x8d\x73/\x95\x62";  // 行/秒
constexpr std::string_view kPointUnit = "\x93\x5f";          // 点
constexpr std::string_view kFullWidthBlank = "\x81\x40";     // 　

}  // namespace kombalt::label
