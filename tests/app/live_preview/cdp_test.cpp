/*
 * Checks the parts of the DevTools client that need no connection: reading the port file, writing
 * commands, turning window input into commands, and taking a frame from base64 to pixels. The
 * tables pair an input with its exact result, and nullopt stands for a refusal. Command text is
 * compared byte for byte, so key order and number format belong to the contract. The tests that
 * need real files put them in a temporary folder named after the process and remove it afterwards.
 * ImageMagick and coreutils supply data that doesn't come from the code under test.
 */
#include "live_preview/cdp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "drav/core/json/value.h"
#include "support/image_fixtures.h"
#include "support/window_script.h"

namespace drav::live_preview {
namespace {

TEST(DevToolsPort, FileTable) {
  // port and path are compared only when ok is set; the refused rows hold fillers.
  struct Row {
    const char* text;
    bool ok;
    std::uint16_t port;
    const char* path;
  };
  // The first line is the port, the second the path, and later lines are ignored. Blanks and
  // carriage returns around either are trimmed, and one plus sign is allowed. The port must fit in
  // 16 bits: 65535 passes and 65536 is refused, not wrapped to 0. The path has to begin with
  // "/devtools/browser/" including the last slash, though nothing needs to follow it.
  const Row rows[] = {
      {"9222\n/devtools/browser/abc-123\n", true, 9222, "/devtools/browser/abc-123"},
      {"9222\r\n/devtools/browser/abc-123\r\n", true, 9222, "/devtools/browser/abc-123"},
      {"9222\n/devtools/browser/abc\nmore\nlines", true, 9222, "/devtools/browser/abc"},
      {"+9222\n/devtools/browser/x", true, 9222, "/devtools/browser/x"},
      {"  41 \n  /devtools/browser/  \n", true, 41, "/devtools/browser/"},
      {"65535\n/devtools/browser/x", true, 65535, "/devtools/browser/x"},
      {"70000\n/devtools/browser/x", false, 0, ""},
      {"65536\n/devtools/browser/x", false, 0, ""},
      {"9222\n", false, 0, ""},
      {"9222", false, 0, ""},
      {"", false, 0, ""},
      {"\n/devtools/browser/x", false, 0, ""},
      {"92a2\n/devtools/browser/x", false, 0, ""},
      {"-1\n/devtools/browser/x", false, 0, ""},
      {"++1\n/devtools/browser/x", false, 0, ""},
      {"9222\n/devtools/page/abc", false, 0, ""},
      {"9222\n/devtools/browser", false, 0, ""},
      {"9222\nx/devtools/browser/abc", false, 0, ""},
      // Blanks around the path are trimmed, but a carriage return, blank or control byte inside
      // it would go into the request line.
      {"9222\n/devtools/browser/ab\rcd\n", false, 0, ""},
      {"9222\n/devtools/browser/ab\r\r\n", true, 9222, "/devtools/browser/ab"},
      {"9222\n/devtools/browser/ab\r\nHost: x\n", true, 9222, "/devtools/browser/ab"},
      {"9222\n/devtools/browser/a b\n", false, 0, ""},
      {"9222\n/devtools/browser/a\x01b\n", false, 0, ""},
      {"9222\n/devtools/browser/a\x7f\n", false, 0, ""},
  };
  for (const auto& r : rows) {
    auto p = parse_devtools_active_port(r.text);
    // Has to stop the test on a mismatch, because the lines below dereference the result.
    ASSERT_EQ(p.has_value(), r.ok) << r.text;
    if (!r.ok) continue;
    EXPECT_EQ(p->port, r.port) << r.text;
    EXPECT_EQ(p->path, r.path) << r.text;
  }
  // The host is fixed to the local machine; only port and path come from the file.
  EXPECT_EQ(devtools_ws_url({9222, "/devtools/browser/ab"}), "ws://127.0.0.1:9222/devtools/browser/ab");
}

TEST(CdpCommand, GoldenBytes) {
  // The keys are added out of order on purpose: the text must list them alphabetically, whatever
  // the order of insertion.
  json::Value p = json::Value::object();
  // Widening 0.1f to double keeps the float's rounding error, so the wire shows
  // 0.10000000149011612 and not 0.1.
  p["zeta"] = static_cast<double>(0.1f);
  // A whole number held as a double keeps its ".0", while the integer 7 is written bare.
  p["alpha"] = static_cast<double>(2.0f);
  // JSON has no NaN or infinity, so both are written as null; the infinity is checked at the end.
  p["mid"] = static_cast<double>(std::numeric_limits<float>::quiet_NaN());
  p["half"] = static_cast<double>(1.5f);
  p["count"] = 7;
  EXPECT_EQ(cdp_command_text(4, "Emulation.x", p, std::string("S1")),
            R"({"id":4,"method":"Emulation.x","params":{"alpha":2.0,"count":7,"half":1.5,"mid":null,)"
            R"("zeta":0.10000000149011612},"sessionId":"S1"})");
  EXPECT_EQ(cdp_command_text(1, "Browser.close", json::Value::object(), std::nullopt),
            R"({"id":1,"method":"Browser.close","params":{}})");
  // A null value for the params is sent as an empty object, the same as passing one.
  EXPECT_EQ(cdp_command_text(2, "Page.enable", json::Value(), std::nullopt),
            R"({"id":2,"method":"Page.enable","params":{}})");
  const double inf = static_cast<double>(std::numeric_limits<float>::infinity());
  json::Value q = json::Value::object();
  q["x"] = inf;
  EXPECT_EQ(cdp_command_text(3, "M", q, std::nullopt), R"({"id":3,"method":"M","params":{"x":null}})");
}

TEST(CdpCommand, FloatsAndSizes) {
  // Unlike numbers in the JSON params, this is the shortest text that identifies the float: 0.1f
  // gives "0.1" and 1.0f gives "1" without a fraction. The scroll expressions in the input table
  // use the same form.
  const std::pair<float, const char*> rows[] = {{1.0f, "1"}, {1.25f, "1.25"}, {120.0f, "120"},
                                                {0.1f, "0.1"}, {2.5f, "2.5"},   {-3.0f, "-3"}};
  for (auto [v, text] : rows) EXPECT_EQ(short_float_text(v), text) << text;
  EXPECT_EQ(device_pixels(400, 2.0f), 800u);
  EXPECT_EQ(device_pixels(3, 1.5f), 5u);  // 4.5 rounds away from zero
  // 333 * 1.25 is 416.25, which rounds down to 416.
  EXPECT_EQ(device_pixels(333, 1.25f), 416u);
  // Zero stays zero here; the launch, by contrast, raises a window width of 0 to 1.
  EXPECT_EQ(device_pixels(0, 2.0f), 0u);
}

// Builds the command without sending it and joins method and params in one string, so a table row
// can pin both. Id and session id aren't part of it.
std::string dispatch_text(const PreviewInput& in) {
  auto c = cdp_dispatch_input(in);
  return c.method + " " + json::write_value_text(c.params.get());
}

// The button index 0, 1, 2 means left, right, middle, but the "buttons" mask uses 1, 2, 4 for
// them, so index 1 gives mask 2. The mask tells what is held after the event, which is why a
// release sends 0. Modifiers are added up: Ctrl 2 and Shift 8 make 10, Alt alone is 1.
TEST(CdpInput, CommandTable) {
  using namespace input;
  // A key press without text becomes rawKeyDown. With text it is keyDown and carries the text
  // twice, as text and unmodifiedText. The release leaves the text out even when the input has it,
  // so Enter isn't typed again. The wheel row keeps the sign of -0.0.
  const std::pair<PreviewInput, const char*> rows[] = {
      {MouseMove{false, 10.5f, 20.0f},
       R"(Input.dispatchMouseEvent {"button":"none","buttons":0,"type":"mouseMoved","x":10.5,"y":20.0})"},
      {MouseMove{true, 1.0f, 2.0f},
       R"(Input.dispatchMouseEvent {"button":"left","buttons":1,"type":"mouseMoved","x":1.0,"y":2.0})"},
      {MouseButton{1, true, 3.0f, 4.0f, 1, kModCtrl | kModShift},
       R"(Input.dispatchMouseEvent {"button":"right","buttons":2,"clickCount":1,"modifiers":10,)"
       R"("type":"mousePressed","x":3.0,"y":4.0})"},
      {MouseButton{2, true, 0.0f, 0.0f, 2, 0},
       R"(Input.dispatchMouseEvent {"button":"middle","buttons":4,"clickCount":2,"modifiers":0,)"
       R"("type":"mousePressed","x":0.0,"y":0.0})"},
      {MouseButton{0, false, 5.0f, 6.0f, 3, kModAlt},
       R"(Input.dispatchMouseEvent {"button":"left","buttons":0,"clickCount":3,"modifiers":1,)"
       R"("type":"mouseReleased","x":5.0,"y":6.0})"},
      {Wheel{7.0f, 8.0f, -0.0f, -100.0f},
       R"(Input.dispatchMouseEvent {"deltaX":-0.0,"deltaY":-100.0,"type":"mouseWheel","x":7.0,"y":8.0})"},
      {Key{true, "a", "KeyA", std::nullopt, 65, kModCtrl},
       R"(Input.dispatchKeyEvent {"code":"KeyA","key":"a","modifiers":2,"nativeVirtualKeyCode":65,)"
       R"("type":"rawKeyDown","windowsVirtualKeyCode":65})"},
      {Key{true, "Enter", "Enter", std::string("\r"), 13, 0},
       R"(Input.dispatchKeyEvent {"code":"Enter","key":"Enter","modifiers":0,"nativeVirtualKeyCode":13,)"
       R"("text":"\r","type":"keyDown","unmodifiedText":"\r","windowsVirtualKeyCode":13})"},
      {Key{false, "Enter", "Enter", std::string("\r"), 13, 0},
       R"(Input.dispatchKeyEvent {"code":"Enter","key":"Enter","modifiers":0,"nativeVirtualKeyCode":13,)"
       R"("type":"keyUp","windowsVirtualKeyCode":13})"},
      {Text{"héllo"}, R"(Input.insertText {"text":"héllo"})"},
      {ScrollTo{120.0f}, R"x(Runtime.evaluate {"expression":"window.scrollTo({ top: 120, behavior: 'instant' })"})x"},
      {ScrollTo{12.5f}, R"x(Runtime.evaluate {"expression":"window.scrollTo({ top: 12.5, behavior: 'instant' })"})x"},
  };
  for (const auto& [in, text] : rows) EXPECT_EQ(dispatch_text(in), text);
}

TEST(CdpFrame, UrlAndPixels) {
  // A failed page reports Chromium's own error address, so unreachableUrl, the address that was
  // asked for, takes precedence unless it is empty. A url that isn't a string, or a frame that
  // isn't an object, gives nothing.
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {R"({"url":"http://a/"})", "http://a/"},
      {R"({"url":"chrome-error://chromewebdata/","unreachableUrl":"http://127.0.0.1:9/"})", "http://127.0.0.1:9/"},
      {R"({"url":"http://a/","unreachableUrl":""})", "http://a/"},
      {R"({"url":3})", std::nullopt},
      {R"({})", std::nullopt},
      {R"("x")", std::nullopt},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(frame_url(*json::parse_value(text)), want) << text;

  const auto dir = std::filesystem::temp_directory_path() / ("drav-cdp-frame-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  test::write_solid_png(dir / "a.png", 37, 11, 10, 20, 30);
  test::write_jpeg(dir / "b.jpg", 64, 48);
  const std::string png_text = test::read_file_bytes(dir / "a.png");
  const std::string jpg_text = test::read_file_bytes(dir / "b.jpg");
  // The files are in memory by now, so the folder can go before the first check and a failing one
  // leaves nothing behind.
  std::filesystem::remove_all(dir);
  // The span only points into the string, so the string has to outlive each use of it.
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  const auto png = bytes(png_text);
  auto jpg_size = frame_pixel_size(bytes(jpg_text));
  ASSERT_TRUE(jpg_size);
  EXPECT_EQ(*jpg_size, (std::pair<std::uint32_t, std::uint32_t>{64, 48}));
  auto jpg = decode_preview_frame(bytes(jpg_text));
  ASSERT_TRUE(jpg);
  // A JPEG has no alpha channel, yet it decodes to four bytes per pixel like a PNG.
  EXPECT_EQ(jpg->rgba.size(), 64u * 48u * 4u);
  auto size = frame_pixel_size(png);
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (std::pair<std::uint32_t, std::uint32_t>{37, 11}));
  auto img = decode_preview_frame(png);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 37u);
  EXPECT_EQ(img->height, 11u);
  ASSERT_EQ(img->rgba.size(), 37u * 11u * 4u);
  // With 37 pixels to a row, pixel 40 is the fourth one in the second row, so this also looks
  // beyond the first row. Its channels are red 10, blue 30 and an alpha of 255.
  EXPECT_EQ(img->rgba[4 * 40 + 0], 10);
  EXPECT_EQ(img->rgba[4 * 40 + 2], 30);
  EXPECT_EQ(img->rgba[4 * 40 + 3], 255);
  const std::uint8_t junk[] = {1, 2, 3, 4, 5};
  EXPECT_FALSE(frame_pixel_size(junk));
  EXPECT_FALSE(decode_preview_frame(junk));
}

// Pictures made by ImageMagick: a JPEG decodes to the pixels it was made from (within what
// quality 95 loses), and a cut-off or oversized one gives nothing.
TEST(CdpFrame, JpegFramesFromImageMagick) {
  // A missing ImageMagick fails the test instead of skipping it.
  ASSERT_EQ(test::missing_tool({"convert"}), "");
  const auto dir = std::filesystem::temp_directory_path() / ("drav-cdp-jpeg-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string d = dir.string();
  // The steps are chained with &&, so "made=yes" is printed only if each picture was made. The 1x1
  // sampling keeps colour at full resolution; otherwise neighbouring pixels would share it and the
  // comparison with the source would be looser.
  const std::string made = test::command_output(
      "cd '" + d + "' && convert -size 96x64 gradient:red-blue -depth 8 source.png && convert source.png -depth 8 rgba:source.rgba"
      " && convert source.png -quality 95 -sampling-factor 1x1 frame.jpg && convert -size 8192x2 xc:red -quality 90 edge.jpg"
      " && convert -size 8193x2 xc:red -quality 90 over.jpg && echo made=yes");
  ASSERT_NE(made.find("made=yes"), std::string::npos) << made;
  const std::string source = test::read_file_bytes(dir / "source.rgba");
  const std::string frame = test::read_file_bytes(dir / "frame.jpg");
  const std::string edge = test::read_file_bytes(dir / "edge.jpg");
  const std::string over = test::read_file_bytes(dir / "over.jpg");
  std::filesystem::remove_all(dir);
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  ASSERT_EQ(source.size(), 96u * 64u * 4u);
  auto img = decode_preview_frame(bytes(frame));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 96u);
  EXPECT_EQ(img->height, 64u);
  ASSERT_EQ(img->rgba.size(), source.size());
  int worst = 0;
  // Finds the largest difference in any single channel. The cast to uint8_t matters where char is
  // signed: a source byte of 240 would otherwise count as -16.
  for (std::size_t i = 0; i < source.size(); ++i)
    worst = std::max(worst, std::abs(int(img->rgba[i]) - int(std::uint8_t(source[i]))));
  EXPECT_LE(worst, 8);
  // Red on top, blue at the bottom, opaque.
  EXPECT_GT(img->rgba[0], 240);
  EXPECT_LT(img->rgba[2], 15);
  EXPECT_EQ(img->rgba[3], 255);
  // The last pixel's bytes are red, green, blue, alpha, so size - 2 is its blue.
  EXPECT_GT(img->rgba[img->rgba.size() - 2], 240);
  // Half a file is refused, not shown with a grey rest.
  EXPECT_FALSE(decode_preview_frame(bytes(frame).first(frame.size() / 2)));
  // The side cap of every picture: 8192 pixels decode, 8193 do not.
  auto wide = decode_preview_frame(bytes(edge));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 8192u);
  EXPECT_FALSE(decode_preview_frame(bytes(over)));
}

TEST(CdpFrame, Base64IsStrict) {
  // Padding is required, and blanks and the URL alphabet's "-" and "_" are refused. "aGl=" has the
  // right length, but its last letter sets bits beyond the second byte; "aGk=" leaves them zero
  // and is the one valid spelling of "hi". An empty text decodes to an empty string, which isn't a
  // refusal.
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {"aGVsbG8=", "hello"}, {"aGk=", "hi"},        {"", ""},          {"aGVsbA==", "hell"},
      {"aGVsbG8", std::nullopt}, {"aGVs bG8=", std::nullopt}, {"aGVsbG-_", std::nullopt},
      {"aGk", std::nullopt},    {"a===", std::nullopt},     {"aGl=", std::nullopt},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(decode_base64_strict(text), want) << text;
}

// Every byte value, in lengths that end in each padding, against coreutils' base64.
TEST(CdpFrame, Base64MatchesCoreutils) {
  const auto dir = std::filesystem::temp_directory_path() / ("drav-cdp-b64-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string raw;
  // 7 is odd, so each run of 256 steps passes through every byte value once; adding i / 256 shifts
  // each run so that they don't repeat.
  for (int i = 0; i < 3000; ++i) raw += static_cast<char>((i * 7 + i / 256) & 0xFF);
  // Dividing by 3 leaves 0, 2 and 1 bytes over, so the texts end in no, one and two padding signs.
  for (const std::size_t n : {std::size_t(3000), std::size_t(2999), std::size_t(2998)}) {
    std::ofstream(dir / "raw", std::ios::binary) << raw.substr(0, n);
    // -w0 turns off line wrapping, because the strict decoder would refuse the line breaks.
    const std::string text = test::command_output("base64 -w0 '" + (dir / "raw").string() + "'");
    // Three bytes become four characters, with a started group rounded up: all three lengths give
    // 4000.
    ASSERT_EQ(text.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(decode_base64_strict(text), raw.substr(0, n)) << n;
    // One character outside the alphabet, anywhere, refuses the whole text.
    for (const std::size_t at : {std::size_t(0), text.size() / 2, text.size() - 5}) {
      std::string bad = text;
      bad[at] = '*';
      EXPECT_FALSE(decode_base64_strict(bad)) << n << " " << at;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace drav::live_preview
