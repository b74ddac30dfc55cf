#include "app/about_texts.h"

#include "app/texts.h"
#include "text/utf.h"

// The placeholder the project ships with; a release sets its own.
#define OMBRIX_AUTHOR_PLACEHOLDER "Author Name"
#ifndef OMBRIX_AUTHOR
#define OMBRIX_AUTHOR OMBRIX_AUTHOR_PLACEHOLDER
#endif
#ifndef OMBRIX_WEB_ADDRESS
#define OMBRIX_WEB_ADDRESS "https://example.org"
#endif
#ifndef OMBRIX_MAIL_ADDRESS
#define OMBRIX_MAIL_ADDRESS "ombrix@example.org"
#endif
#ifndef OMBRIX_CONTRIBUTORS
#define OMBRIX_CONTRIBUTORS "user1,user2,user3,user4,user5"
#endif

namespace ombrix::about {

std::u16string AuthorName() { return FromUtf8(OMBRIX_AUTHOR); }
std::u16string ExportAuthor() {
    const std::u16string author = AuthorName();
    return author == FromUtf8(OMBRIX_AUTHOR_PLACEHOLDER) ? std::u16string() : author;
}
std::u16string WebAddress() { return FromUtf8(OMBRIX_WEB_ADDRESS); }
std::u16string MailAddress() { return FromUtf8(OMBRIX_MAIL_ADDRESS); }

// Fills exactly five places: "a,b" gives a, b and three empty ids, while a sixth name would be
// dropped. Blanks around a comma stay in the id.
std::array<std::u16string, 5> ContributorIds() {
    std::array<std::u16string, 5> ids;
    const std::u16string all = FromUtf8(OMBRIX_CONTRIBUTORS);
    std::size_t from = 0;
    for (auto& id : ids) {
        const std::size_t to = all.find(u',', from);
        id = all.substr(from, to == std::u16string::npos ? std::u16string::npos : to - from);
        // Never beyond all.size(), where substr would throw; once there, the remaining ids come
        // out empty.
        from = to == std::u16string::npos ? all.size() : to + 1;
    }
    return ids;
}

std::u16string Caption() { return std::u16string(kCaptionPrefix) + std::u16string(texts::kProductName); }

std::u16string Title() { return std::u16string(texts::kProductName) + u" " + std::u16string(texts::kVersionText); }

std::u16string ThanksList() {
    std::u16string list = std::u16string(kThanksHeading) + u"\r\n" + std::u16string(kThanksRule);
    for (const auto& id : ContributorIds()) list += u"\r\n" + id;
    return list;
}

std::u16string MailTarget() { return std::u16string(kMailScheme) + MailAddress(); }

}  // namespace ombrix::about
