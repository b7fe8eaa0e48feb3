// The video codecs the host writes: which codec a file gets (by its name, its container and the
// plug-in's picture) and what is refused before a frame is drawn; and the premultiplied picture
// made straight, as PNG, HAP Alpha and ProRes 4444 define alpha. The files themselves are decoded
// back in ClipTest and PackTest.
#include <gtest/gtest.h>

#include "host/core/Error.h"
#include "host/core/Image.h"
#include "host/media/VideoCodec.h"

#include <cmath>
#include <string>

namespace {

using host::Container;

TEST(VideoCodec, TheFileAndThePictureChooseTheCodecAndWhatCannotBeWrittenIsRefused)
{
    struct Case {
        const char* codec;  // as --codec names it; empty: the default
        Container container;
        bool transparent;  // a source's picture
        int width, height;
        const char* chosen;   // the codec's name, or empty when refused
        const char* message;  // a part of the refusal
    };
    const Case cases[] = {
        // Defaults: H.264 in MP4; in QuickTime HAP Alpha for a source, HAP for an effect.
        {"", Container::Mp4, true, 640, 360, "h264", ""},
        {"", Container::Mp4, false, 641, 361, "h264", ""},  // H.264 pads odd sides
        {"", Container::Mov, true, 640, 360, "hap-alpha", ""},
        {"", Container::Mov, false, 640, 360, "hap", ""},
        {"H264", Container::Mov, false, 640, 360, "h264", ""},
        {"hap-q", Container::Mov, true, 640, 360, "hap-q", ""},  // opaque over a source: over black
        {"prores-4444", Container::Mov, true, 641, 361, "prores-4444", ""},
        // Refused.
        {"hap", Container::Mp4, false, 640, 360, "", "HAP goes in .mov files, not .mp4"},
        {"prores-4444", Container::Mp4, true, 640, 360, "", "ProRes 4444 goes in .mov files, not .mp4"},
        {"hap-alpha", Container::Mov, false, 640, 360, "", "--codec hap-alpha keeps transparency, and an effect's picture is opaque"},
        {"prores-4444", Container::Mov, false, 640, 360, "", "--codec prores-4444 keeps transparency"},
        {"hap", Container::Mov, false, 642, 360, "", "HAP stores 4x4 blocks and 642x360 is not a multiple of 4 each way: give --size 640x360 or 644x360"},
        {"", Container::Mov, true, 64, 2, "", "HAP Alpha (the default for .mov over a source): HAP Alpha stores 4x4 blocks and 64x2 is not a multiple of 4 each way: give --size 64x4"},
        {"vp9", Container::Mp4, false, 640, 360, "", "--codec \"vp9\": give h264, hap, hap-alpha, hap-q or prores-4444"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        try {
            const host::VideoCodec& codec =
                host::chooseVideoCodec(c.codec, c.container, c.transparent, c.width, c.height, "--video \"x\"");
            EXPECT_STREQ(codec.name, c.chosen);
        } catch (const host::Error& e) {
            EXPECT_STREQ("", c.chosen) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(host::containerOf("clip.MOV", "--video"), Container::Mov);
    EXPECT_THROW(host::containerOf("clip.avi", "--video"), host::Error);
}

TEST(VideoCodec, StraightAlphaGivesBackTheDrawnBytesWhenMultipliedAgain)
{
    // Every premultiplied value a plug-in can draw from a straight colour c at alpha a: made
    // straight, it is the nearest to c that 8 bits allow, and multiplied by a again it is the very
    // byte drawn (no pixel drifts darker or lighter through a file).
    auto premultiply = [](int c, int a) { return int(std::lround(c * a / 255.0)); };
    int worst[256] = {};
    for (int a = 1; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            uint8_t p[4] = {uint8_t(c), uint8_t(255 - c), 0, uint8_t(a)};
            host::premultiply(p, 1);  // as a picture file's pixel goes in
            ASSERT_EQ(p[0], premultiply(c, a));
            const uint8_t drawn[2] = {p[0], p[1]};
            host::unpremultiply(p, 1);
            ASSERT_EQ(premultiply(p[0], a), drawn[0]) << "c " << c << " a " << a;
            ASSERT_EQ(premultiply(p[1], a), drawn[1]) << "c " << 255 - c << " a " << a;
            ASSERT_EQ(p[3], a);
            worst[a] = std::max(worst[a], std::abs(p[0] - c));
        }
    EXPECT_EQ(worst[255], 0);
    EXPECT_LE(worst[128], 1);
    EXPECT_LE(worst[40], 4);  // 255 / 40 / 2: what 8 bits of premultiplied colour leave

    // Fully transparent stays 0,0,0,0, light added over alpha 0 included; a colour above its alpha
    // (not premultiplied) is held at white.
    host::Image image(3, 1);
    const uint8_t pixels[] = {0, 0, 0, 0, 40, 20, 10, 0, 200, 100, 0, 100};
    std::copy(std::begin(pixels), std::end(pixels), image.pixels.begin());
    EXPECT_EQ(host::straightAlpha(image).pixels, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 100}));
}

}  // namespace
