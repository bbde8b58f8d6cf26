// How the generated messages meet the wire: set fields are written even at their zero value,
// unset ones never; the packed waveform, 32-bit floats, negative int32 and large uint32 values
// take their standard encodings; absent sub-messages read as empty, unknown fields are skipped.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include "auth.pb.h"
#include "calls.pb.h"
#include "chat.pb.h"
#include "gifts.pb.h"
#include "guilds.pb.h"
#include "stories.pb.h"

#include <functional>
#include <string>

namespace wire_encoding_test {

namespace {

// Pins the protobuf encoding in both directions: a table of built messages is serialized and
// compared as hex text, and hand-written bytes are parsed and read through the accessors. Between
// the two, a walk over file descriptors finds the types without fields, so those are not named one
// by one. The hex helper writes two lowercase digits per byte with a space between bytes, and
// reads each byte as unsigned, so that ff gives the digit positions 15 and 15 instead of a
// negative index.
std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

TEST(WireEncoding, BytesOfBuiltMessages) {
    struct Row {
        const char *label;
        std::function<std::string()> encode;
        const char *bytes;
    };
    const Row rows[] = {
        {"bool set to false is written",
         [] {
             // A tag byte is the field number times 8 plus the wire type: 0a is field 1 with type
             // 2 (length-delimited), followed by length 01 and the letter 63; 10 is field 2 with
             // type 0 (varint), followed by the value 00.
             tolvar::MarkUnreadRequest request;
             request.set_chat_id("c");
             request.set_unread(false);
             return request.SerializeAsString();
         },
         "0a 01 63 10 00"},
        {"bool never set is not written",
         [] {
             tolvar::MarkUnreadRequest request;
             request.set_chat_id("c");
             return request.SerializeAsString();
         },
         "0a 01 63"},
        {"empty text and zero count are written",
         [] {
             // Calling the setter marks the field as present, whatever the value: 0a 00 is a text
             // of length 0, and 10 00 the count 0.
             tolvar::Reaction reaction;
             reaction.set_e("");
             reaction.set_n(0);
             return reaction.SerializeAsString();
         },
         "0a 00 10 00"},
        {"fields go out in ascending number whatever the order they were set in",
         [] {
             tolvar::Reaction reaction;
             reaction.set_me(true);
             reaction.set_e("x");
             return reaction.SerializeAsString();
         },
         "0a 01 78 18 01"},
        {"empty waveform adds nothing",
         [] {
             // A repeated field has no presence of its own, so without elements neither its tag
             // nor a length is written; the bytes are the four characters of "0:01" alone.
             tolvar::VoiceData voice;
             voice.set_dur("0:01");
             return voice.SerializeAsString();
         },
         "0a 04 30 3a 30 31"},
        {"waveform is one length-delimited record of 8 bytes per bar",
         [] {
             // Tag 1a is field 3, length-delimited, and 10 is the length 16 for two doubles. Each
             // is little-endian, so 0.5, which is 3fe0000000000000, ends in e0 3f.
             tolvar::VoiceData voice;
             voice.add_wave(0.5);
             voice.add_wave(1.0);
             return voice.SerializeAsString();
         },
         "1a 10 00 00 00 00 00 00 e0 3f 00 00 00 00 00 00 f0 3f"},
        {"story area coordinate is a four-byte float",
         [] {
             // Tag 15 is field 2 with wire type 5 (2 * 8 + 5 = 21). The nearest float to 0.1 is
             // 3dcccccd, sent lowest byte first.
             tolvar::StoryArea area;
             area.set_x(0.1f);
             return area.SerializeAsString();
         },
         "15 cd cc cc 3d"},
        {"int32 -1 is a ten-byte varint",
         [] {
             // A negative int32 is sign-extended to 64 bits before encoding. At seven bits per
             // byte that takes nine bytes of ff for 63 bits and a final 01 for the last one.
             tolvar::Reaction reaction;
             reaction.set_n(-1);
             return reaction.SerializeAsString();
         },
         "10 ff ff ff ff ff ff ff ff ff 01"},
        {"uint32 2^31 is a five-byte varint",
         [] {
             // An unsigned value is not sign-extended: four bytes of 80 carry the 28 low zero
             // bits, and 08 is 2^31 shifted right by 28.
             tolvar::MemberTag tag;
             tag.set_rgb(2147483648u);
             return tag.SerializeAsString();
         },
         "10 80 80 80 80 08"},
        {"sub-message set but empty is written as an empty record",
         [] {
             // Calling mutable_reply is enough to make the sub-message present, even if nothing is
             // set in it: tag 1a, then length 0.
             tolvar::SendRequest request;
             request.mutable_reply();
             return request.SerializeAsString();
         },
         "1a 00"},
    };
    for (const Row &row : rows) EXPECT_EQ(hex(row.encode()), row.bytes) << row.label;
}

TEST(WireEncoding, MessagesWithoutFieldsAreZeroBytes) {
    int seen = 0;
    // One message of each file; naming it links the file's descriptors in.
    for (const google::protobuf::Descriptor *probe :
         {tolvar::LogoutRequest::descriptor(), tolvar::CallAck::descriptor(), tolvar::Empty::descriptor(),
          tolvar::GiftAttr::descriptor(), tolvar::Guild::descriptor(), tolvar::StoryArea::descriptor()}) {
        const google::protobuf::FileDescriptor *file = probe->file();
        // message_type_count covers top-level messages; types nested inside others are not visited
        // and do not count towards the total.
        for (int i = 0; i < file->message_type_count(); ++i) {
            const google::protobuf::Descriptor *type = file->message_type(i);
            if (type->field_count() != 0) continue;
            ++seen;
            // The factory owns the prototype, so it must not be deleted, while New() hands its
            // result to the caller, hence the unique_ptr below.
            const google::protobuf::Message *prototype =
                google::protobuf::MessageFactory::generated_factory()->GetPrototype(type);
            ASSERT_NE(prototype, nullptr) << type->name();
            EXPECT_EQ(prototype->SerializeAsString(), "") << type->name();
            std::unique_ptr<google::protobuf::Message> decoded(prototype->New());
            EXPECT_TRUE(decoded->ParseFromString("")) << type->name();
        }
    }
    // The exact total keeps the loop from passing because it found nothing. It has to be adjusted
    // when a message without fields is added to or removed from one of these files.
    EXPECT_EQ(seen, 20);
}

TEST(WireEncoding, ReadingReplies) {
    // 0.1 survives only as the nearest 32-bit float.
    tolvar::StoryArea area;
    ASSERT_TRUE(area.ParseFromString(std::string("\x15\xcd\xcc\xcc\x3d", 5)));
    // Widening a float to double is exact, so this compares the float's true value; a comparison
    // with the double 0.1 would fail.
    EXPECT_EQ(double(area.x()), 0.10000000149011612);
    EXPECT_TRUE(area.has_x());
    EXPECT_FALSE(area.has_y());
    EXPECT_EQ(area.y(), 0.0f);

    // An omitted sub-message reads as an empty one, and its presence test says so.
    tolvar::Message message;
    ASSERT_TRUE(message.ParseFromString(std::string("\x6a\x02m1", 4)));  // field 13, id
    EXPECT_EQ(message.id(), "m1");
    EXPECT_FALSE(message.has_reply());
    // Reading through reply() yields the shared default instance and does not create the
    // sub-message, unlike mutable_reply().
    EXPECT_FALSE(message.reply().has_name());
    EXPECT_EQ(message.reply().name(), "");
    EXPECT_EQ(message.reply().ByteSizeLong(), 0u);
    EXPECT_FALSE(message.has_out());
    EXPECT_FALSE(message.out());
    EXPECT_EQ(message.reacts_size(), 0);

    // A field the schema does not declare (number 99, varint) is skipped.
    tolvar::MarkUnreadRequest request;
    // Number 99 with type 0 gives the tag 99 * 8 = 792, which as a varint is 98 06; its value is
    // 07. The field placed after it, 10 01, shows that parsing goes on correctly behind the
    // skipped one.
    ASSERT_TRUE(request.ParseFromString(std::string("\x0a\x01\x63\x98\x06\x07\x10\x01", 8)));
    EXPECT_EQ(request.chat_id(), "c");
    EXPECT_TRUE(request.unread());

    // A bool received as false still counts as present.
    tolvar::MarkUnreadRequest sentFalse;
    // The explicit length is needed because the second byte is zero: built from the literal alone,
    // the string would end after 10.
    ASSERT_TRUE(sentFalse.ParseFromString(std::string("\x10\x00", 2)));
    EXPECT_TRUE(sentFalse.has_unread());
    EXPECT_FALSE(sentFalse.unread());
}

}  // namespace

}  // namespace wire_encoding_test
