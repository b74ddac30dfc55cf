// The About window's texts. The author, web address, mail address and the five
// contributor IDs are build-time settings.
#pragma once

#include <array>
#include <string>

namespace ombrix::about {

inline constexpr std::u16string_view kDate = u"2005/06/21";
inline constexpr std::u16string_view kCaptionPrefix = u"關於 ";
inline constexpr std::u16string_view kUpdatePrefix = u"更新： ";
inline constexpr std::u16string_view kAuthorPrefix = u"作者： ";
inline constexpr std::u16string_view kUrlPrefix = u"網址： ";
inline constexpr std::u16string_view kMailPrefix = u"連絡： ";
inline constexpr std::u16string_view kThanksHeading = u"編碼成員";
inline constexpr std::u16string_view kThanksRule = u"──────";
inline constexpr std::u16string_view kPttLabel = u"(PTT ID)";
inline constexpr std::u16string_view kNotice = u"注意：Patch後的參考檔僅保證能在「Kestrune」中正常使用。";
inline constexpr std::u16string_view kCloseCaption = u"離開";
inline constexpr std::u16string_view kMailScheme = u"mailto:";

std::u16string AuthorName();
// The author that exports and installs name: empty while the build's setting
// is still the placeholder (or empty).
std::u16string ExportAuthor();
std::u16string WebAddress();
std::u16string MailAddress();
std::array<std::u16string, 5> ContributorIds();

std::u16string Caption();     // "關於 Ombrix"
std::u16string Title();       // "Ombrix Ver 1.3"
std::u16string ThanksList();  // seven lines joined by CRLF, none after the last
std::u16string MailTarget();  // "mailto:" + the mail address

}  // namespace ombrix::about
