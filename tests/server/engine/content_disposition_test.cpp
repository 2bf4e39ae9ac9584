/*
 * AttachmentDisposition builds an attachment Content-Disposition value. A name of plain characters
 * goes quoted on its own. Any other name gets a quoted fallback, with each unsafe byte replaced by
 * '_', followed by a filename* holding the UTF-8 bytes percent-encoded.
 */
#include "server/engine/content_disposition.h"

#include <gtest/gtest.h>

// The two-byte é gives two underscores in the fallback. A space stays as is in the fallback but
// becomes %20 in filename*.
TEST(ContentDisposition, PlainNamesAreQuotedAndOthersAlsoGoInUtf8)
{
    struct {
        std::string_view name;
        std::string_view value;
    } cases[] = {
        {"photos.zip", "attachment; filename=\"photos.zip\""},
        {"two words.zip", "attachment; filename=\"two words.zip\""},
        {"caf\xC3\xA9.zip", "attachment; filename=\"caf__.zip\"; filename*=UTF-8''caf%C3%A9.zip"},
        {"say \"hi\".zip", "attachment; filename=\"say _hi_.zip\"; filename*=UTF-8''say%20%22hi%22.zip"},
        {"a\\b.zip", "attachment; filename=\"a_b.zip\"; filename*=UTF-8''a%5Cb.zip"},
        // A line break in a name must not end the header line.
        {"new\r\nline.zip", "attachment; filename=\"new__line.zip\"; filename*=UTF-8''new%0D%0Aline.zip"},
        {"50%;x.zip", "attachment; filename=\"50%;x.zip\""},  // quoted, these need no escape
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttachmentDisposition(c.name), c.value) << c.name;
}
