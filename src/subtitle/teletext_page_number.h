#pragma once
// Teletext page numbers: users and descriptors write them as three decimal digits (888), the
// packets carry the magazine and two hexadecimal digits (0x888). Pages whose digits are not
// decimal (0x8FF ends a page, 0x8A0 and the like carry data) are never shown.
#include <optional>

inline constexpr int kFirstTeletextPage = 100;
inline constexpr int kLastTeletextPage = 899;

// The page as teletext writes it, from the packets' form (magazine 8 may come as 0); none for a
// page that is never shown.
std::optional<int> page_from_packet_number(int packet_number);
// The packets' form of a page 100..899.
int packet_number_from_page(int page);
