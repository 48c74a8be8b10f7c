// The native image module and class from script: building images from
// pixels, bytes and data: URLs, and every member, with the boundaries where
// script hands over sizes and buffers of its own.
#include "common/native_image/native_image_module.h"

#include <string>

#include "common/native_image_clone_hooks.h"
#include "common/test/node_test_environment.h"
#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/base/test/task_environment.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// The module's exports are the global `m`; `m.nativeImage` the functions.
// `pixels(w, h)` makes a buffer whose pixel (x, y) is opaque with blue x and
// green y.
class NativeImageModuleTest : public test::NodeTest {
 protected:
  // The base SetUp has to run first, since the isolate and context used here come from it. The
  // module is initialized directly on a plain object, with undefined and null for the two
  // parameters it does not use.
  void SetUp() override {
    test::NodeTest::SetUp();
    v8::Local<v8::Object> exports = v8::Object::New(isolate());
    NativeImageModuleInitialize(exports, v8::Undefined(isolate()), context(),
                                nullptr);
    node_env().SetGlobal("m", exports);
    // Each pixel takes four bytes at (y * w + x) * 4, so in a 3-wide buffer pixel (1, 1) starts at
    // byte 16. Coordinates are stored as bytes, so they identify a pixel only below 256. When
    // image() gets no scaleFactor, the key is present but undefined, and the module keeps 1.0.
    // size() passes its second argument on to getSize as the scale factor.
    Run(R"js(
      globalThis.ni = m.nativeImage;
      globalThis.pixels = (w, h) => {
        const b = Buffer.alloc(w * h * 4);
        for (let y = 0; y < h; ++y)
          for (let x = 0; x < w; ++x)
            b.set([x, y, 0, 255], (y * w + x) * 4);
        return b;
      };
      globalThis.image = (w, h, scaleFactor) =>
          ni.createFromBitmap(pixels(w, h), {width: w, height: h, scaleFactor});
      globalThis.size = (i, s) => { const z = i.getSize(s);
                                    return z.width + 'x' + z.height; };
    )js");
  }

  // Runs `source` as a block, so its declarations stay its own.
  std::string Eval(const std::string& source) {
    // The value of the block is that of its last expression, so a snippet ends with what it wants
    // compared. Without the braces, a second snippet declaring `const i` in the same context would
    // be a redeclaration error.
    return RunToString("{" + source + "}");
  }

  // Lets a test run posted pool tasks and their replies to completion, which the thumbnail test
  // depends on.
  engine::test::TaskEnvironment task_environment_;
};

// Both lists are compared in order, so adding, removing or moving a function or member means
// changing this test. getOwnPropertyNames is asked of an instance, so the members must be its own
// properties and not inherited ones.
TEST_F(NativeImageModuleTest, FunctionsAndMembersInOrder) {
  EXPECT_EQ(RunToString("Object.keys(ni).join()"),
            "createEmpty,createFromPath,createFromBitmap,createFromBuffer,"
            "createFromDataUrl,createFromNamedImage,createThumbnailFromPath");
  EXPECT_EQ(RunToString("Object.getOwnPropertyNames(ni.createEmpty()).join()"),
            "toPng,toJpeg,toBitmap,getBitmap,getScaleFactors,"
            "getNativeHandle,toDataUrl,isEmpty,getSize,setTemplateImage,"
            "isTemplateImage,templateImage,resize,crop,getAspectRatio,"
            "addRepresentation");
  // Members called on anything but a native image throw.
  EXPECT_EQ(
      RunExpectingException("ni.createEmpty().isEmpty.call({})").substr(0, 10),
      "TypeError:");
}

// Covers three outcomes of createFromBitmap: an image, an empty image for sizes no bitmap can
// have, and a TypeError for wrong types or lengths. Taking one byte off the 24 of a 3x2 image
// leaves 23, adding one makes 25, and both must be refused. The Uint32Array case has 6 elements
// but 24 bytes, which shows that bytes are counted.
TEST_F(NativeImageModuleTest, BitmapsFromPixelsCheckTheirInput) {
  struct Case {
    const char* call;
    const char* result;  // "exception text" or a size
  };
  // clang-format off
  const Case cases[] = {
      {"size(image(3, 2))", "3x2"},
      {"size(ni.createFromBitmap(pixels(3, 2), {width: 0, height: 2}))", "0x0"},
      {"ni.createFromBitmap(Buffer.alloc(0), {width: -1, height: 5}).isEmpty()",
       "true"},
      {"ni.createFromBitmap(pixels(3, 2).subarray(1), {width: 3, height: 2})",
       "TypeError: The buffer holds 23 bytes where width * height * 4 = 24 are "
       "needed"},
      {"ni.createFromBitmap(Buffer.concat([pixels(3, 2), Buffer.alloc(1)]),"
       " {width: 3, height: 2})",
       "TypeError: The buffer holds 25 bytes where width * height * 4 = 24 are "
       "needed"},
      {"ni.createFromBitmap(pixels(3, 2), {width: 3})",
       "TypeError: The argument at index 1 must have an integer height"},
      {"ni.createFromBitmap(pixels(3, 2), {height: 2, width: '3'})",
       "TypeError: The argument at index 1 must have an integer width"},
      {"ni.createFromBitmap('pixels', {width: 3, height: 2})",
       "TypeError: The argument at index 0 must be a Buffer or a typed array"},
      {"ni.createFromBitmap(pixels(3, 2))", "TypeError: Not enough arguments."},
      {"ni.createFromBitmap(pixels(3, 2), 5)",
       "TypeError: Cannot convert the argument at index 1 (a number)."},
      // Sizes no bitmap may have: an empty image, never an abort.
      {"ni.createFromBitmap(Buffer.alloc(16), {width: 2 ** 31 - 1,"
       " height: 2 ** 31 - 1}).isEmpty()", "true"},
      {"ni.createFromBitmap(Buffer.alloc(16), {width: 1e20, height: 70000})"
       ".isEmpty()", "true"},
      {"ni.createFromBitmap(new Uint32Array(6), {width: 3, height: 2,"
       " scaleFactor: 2}).getScaleFactors().join()", "2"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    std::string exception;
    v8::Local<v8::Value> result;
    // One expected text serves both outcomes: a script that returns is compared by its result, one
    // that throws by its exception. A case that throws unexpectedly therefore fails with the
    // exception's text in the output.
    if (node_env().RunScript(c.call, &exception).ToLocal(&result)) {
      v8::String::Utf8Value text(isolate(), result);
      EXPECT_EQ(std::string(*text), c.result);
    } else {
      EXPECT_EQ(exception, c.result);
    }
  }
}

// Sizes are reported after dividing by the scale: the 4x3 PNG at scale 2 gives 2 and 1.5, seen as
// 2x1. JPEG is lossy, so those cases compare sizes and not pixels. Raw pixels without a width and
// height cannot be told from undecodable bytes and give an empty image. In the text/plain case the
// payload is a real PNG, so only the declared type can be what turns it away.
TEST_F(NativeImageModuleTest, BuffersAndDataUrlsDecode) {
  struct Case {
    const char* call;
    const char* result;
  };
  // clang-format off
  const Case cases[] = {
      {"const png = image(4, 3).toPng();"
       "const i = ni.createFromBuffer(png, {scaleFactor: 2});"
       "[size(i), i.getScaleFactors().join()].join()", "2x1,2"},
      {"size(ni.createFromBuffer(image(4, 3).toJpeg(90)))", "4x3"},
      {"ni.createFromBuffer(pixels(2, 2)).isEmpty()", "true"},
      // Raw pixels: the first width * height * 4 bytes of a longer buffer.
      {"[...ni.createFromBuffer(Buffer.concat([pixels(2, 1), Buffer.from([9])]),"
       " {width: 2, height: 1}).getBitmap()].join()", "0,0,0,255,1,0,0,255"},
      {"ni.createFromBuffer(Buffer.alloc(4), {width: 2 ** 31 - 1,"
       " height: 2 ** 31 - 1}).isEmpty()", "true"},
      {"ni.createFromBuffer([1, 2])",
       "TypeError: The argument at index 0 must be a Buffer or a typed array"},
      {"size(ni.createFromDataUrl(image(5, 2).toDataUrl()))", "5x2"},
      {"size(ni.createFromDataUrl('data:image/jpeg;base64,' +"
       " image(3, 3).toJpeg(80).toString('base64')))", "3x3"},
      {"ni.createFromDataUrl('https://a.test/x.png').isEmpty()", "true"},
      {"ni.createFromDataUrl('data:text/plain;base64,' +"
       " image(3, 3).toPng().toString('base64')).isEmpty()", "true"},
      {"ni.createFromDataUrl(5)",
       "TypeError: Cannot convert the argument at index 0 (a number)."},
      {"ni.createFromNamedImage('NSComputer').isEmpty()", "true"},
      {"ni.createFromPath(5)",
       "TypeError: Cannot convert the argument at index 0 (a number)."},
      {"ni.createFromPath(null).isEmpty()", "true"},
      {"ni.createFromPath('/no/such/file.png').isEmpty()", "true"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    std::string exception;
    v8::Local<v8::Value> result;
    // Wrapped in braces as in Eval, because some cases declare constants. RunScript is called
    // directly to get the exception text as well.
    if (node_env()
            .RunScript(std::string("{") + c.call + "}", &exception)
            .ToLocal(&result)) {
      v8::String::Utf8Value text(isolate(), result);
      EXPECT_EQ(std::string(*text), c.result);
    } else {
      EXPECT_EQ(exception, c.result);
    }
  }
}

// Members of an empty image answer with neutral values instead of throwing: zero lengths, a 0x0
// size and an aspect ratio of 1. The data URL itself ends in a comma, so the joined text has two
// commas after base64.
TEST_F(NativeImageModuleTest, EmptyImagesAnswerEmptily) {
  EXPECT_EQ(Eval(R"js(
    const e = ni.createEmpty();
    [e.isEmpty(), size(e), e.getAspectRatio(), e.getScaleFactors().length,
     e.getBitmap().length, e.toBitmap().length, e.toPng().length,
     e.toJpeg(50).length, e.toDataUrl(), e.resize({}).isEmpty(),
     e.crop({x: 0, y: 0, width: 5, height: 5}).isEmpty(),
     e.resize({width: 100}).isEmpty()].join()
  )js"),
            "true,0x0,1,0,0,0,0,0,data:image/png;base64,,true,true,true");
}

TEST_F(NativeImageModuleTest, PixelsSizesAndEncodings) {
  // A 3x2 image has 3 * 2 * 4 = 24 bytes and a ratio of 3 / 2 = 1.5. Bytes 1 to 3 of a PNG spell
  // its name, and a JPEG starts with 255. A scale the image lacks (7) or one that is not a number
  // ('x') still yields the width 3.
  EXPECT_EQ(Eval(R"js(
    const i = image(3, 2);
    [i.toBitmap().length, i.getBitmap().length, i.getAspectRatio(),
     i.toPng().subarray(1, 4).toString(), i.toJpeg(100)[0],
     i.getSize(7).width, i.getSize('x').width].join()
  )js"),
            "24,24,1.5,PNG,255,3,3");
  // A scale the image lacks is served by the nearest larger one, in its own
  // density-independent size.
  EXPECT_EQ(Eval(R"js(
    const i = image(4, 2);
    i.addRepresentation({buffer: pixels(8, 4), width: 8, height: 4,
                         scaleFactor: 2});
    [i.getScaleFactors().join(), size(i, 2), i.toBitmap({scaleFactor: 2}).length,
     i.getBitmap({scaleFactor: 1.5}).length, i.toBitmap({scaleFactor: 'x'})
     .length].join()
  )js"),
            "1,2,4x2,128,128,32");
  // The quality argument of toJpeg is required, unlike the options of toPng and toBitmap.
  EXPECT_EQ(RunExpectingException("image(1, 1).toJpeg()"),
            "TypeError: Not enough arguments.");
  EXPECT_EQ(RunExpectingException("image(1, 1).getNativeHandle()"),
            "Error: Native image handles do not exist on this platform");
  EXPECT_EQ(RunExpectingException("image(1, 1).toPng.call({})").substr(0, 10),
            "TypeError:");
  // Both ways of marking a template image are accepted without an error and have no effect here,
  // so the two reads stay false.
  EXPECT_EQ(Eval(R"js(
    const i = image(1, 1);
    i.setTemplateImage(true); i.templateImage = true;
    [i.isTemplateImage(), i.templateImage].join()
  )js"),
            "false,false");
  EXPECT_EQ(RunExpectingException("image(1, 1).setTemplateImage()"),
            "TypeError: Not enough arguments.");
}

// The source is 200x100, so one given side determines the other: width 100 gives 100 * 100 / 200 =
// 50. A side that is not a number counts as absent, which is why 'wide' with height 10 gives
// 20x10, while a zero or negative side gives an empty image. Width 2 ** 31 - 1 would need a height
// of about 1.07 billion, and the result is empty instead of a failed allocation.
TEST_F(NativeImageModuleTest, ResizeFollowsTheGivenSides) {
  struct Case {
    const char* arguments;
    const char* size;
  };
  // clang-format off
  const Case cases[] = {
      {"{width: 100}", "100x50"},
      {"{height: 100}", "200x100"},
      {"{width: 30, height: 40}", "30x40"},  // aspect not consulted
      {"{}", "200x100"},
      {"{width: 0, height: 0}", "0x0"},
      {"{width: -5}", "0x0"},
      {"{width: 'wide', height: 10}", "20x10"},
      {"{width: 50, quality: 'Good'}", "50x25"},
      {"{width: 50, quality: 'good'}", "50x25"},
      {"{width: 50, quality: 'better'}", "50x25"},
      // Only the second argument carries the scale factor.
      {"{width: 100, scaleFactor: 2}", "100x50"},
      {"{width: 2 ** 31 - 1}", "0x0"},
      {"{width: 1e300, height: 1e300}", "0x0"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(RunToString(std::string("size(image(200, 100).resize(") +
                          c.arguments + "))"),
              c.size);
  }
  // resize returns a new image: the source keeps its 10x10 size, and the two are different
  // objects.
  EXPECT_EQ(Eval("const i = image(10, 10); const r = i.resize({width: 5});"
                 "[size(i), size(r), r !== i].join()"),
            "10x10,5x5,true");
  EXPECT_EQ(RunExpectingException("image(2, 2).resize(5)"),
            "TypeError: Cannot convert the argument at index 0 (a number).");
  // The second argument's scale picks the representation whose size counts.
  EXPECT_EQ(Eval(R"js(
    const i = image(4, 2);
    i.addRepresentation({buffer: pixels(4, 4), width: 4, height: 4,
                         scaleFactor: 2});
    size(i.resize({width: 4}, {scaleFactor: 2}))
  )js"),
            "4x4");
}

TEST_F(NativeImageModuleTest, CropsHoldOnlyTheirOwnPixels) {
  // Blue holds x and green holds y, so the bytes tell where each pixel came from: a 2x2 crop at
  // (3, 2) must hold x 3 to 4 and y 2 to 3, row by row. A wrong origin or row stride would show up
  // in these numbers.
  EXPECT_EQ(Eval(R"js(
    const c = image(10, 8).crop({x: 3, y: 2, width: 2, height: 2});
    [size(c), [...c.getBitmap()].join(' ')].join()
  )js"),
            "2x2,3 2 0 255 4 2 0 255 3 3 0 255 4 3 0 255");
  struct Case {
    const char* rect;
    const char* result;
  };
  // clang-format off
  const Case cases[] = {
      {"{x: 8, y: 6, width: 10, height: 10}", "2x2"},
      {"{x: 20, y: 0, width: 3, height: 3}", "0x0"},
      {"{x: 0, y: 0, width: -3, height: 3}", "0x0"},
      {"{x: 2 ** 31 - 1, y: 2 ** 31 - 1, width: 2 ** 31 - 1, height: 9}", "0x0"},
      {"{x: 1e300, y: -1e300, width: 1e300, height: 1e300}", "0x0"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A rectangle reaching past the edge is cut to the image: from (8, 6) in 10x8, only 10 - 8 = 2
    // by 8 - 6 = 2 pixels remain. Those wholly outside, or with a negative width, leave nothing.
    // The huge values are there because x + width would overflow an int.
    SCOPED_TRACE(c.rect);
    EXPECT_EQ(
        RunToString(std::string("size(image(10, 8).crop(") + c.rect + "))"),
        c.result);
  }
  // A rectangle missing a side is an error, whereas resize accepts missing sides and works them
  // out.
  EXPECT_EQ(RunExpectingException("image(2, 2).crop({x: 0, y: 0, width: 1})"),
            "TypeError: The argument at index 0 must be a rectangle: {x, y, "
            "width, height} numbers");
  EXPECT_EQ(RunExpectingException("image(2, 2).crop()"),
            "TypeError: Not enough arguments.");
}

TEST_F(NativeImageModuleTest, AddedRepresentationsChangeTheImageInPlace) {
  // The first PNG names no scale and lands at 1. Scales 3 and 4 must not appear later, as their
  // data holds no picture, while scale 2 arrives through the data URL. The expected text is the
  // list before, the list after, and isEmpty().
  EXPECT_EQ(Eval(R"js(
    const e = ni.createEmpty();
    e.addRepresentation({buffer: image(2, 2).toPng()});
    const before = e.getScaleFactors().join();
    // Bytes that do not decode change nothing and throw nothing.
    e.addRepresentation({buffer: Buffer.from('junk'), scaleFactor: 3});
    // A buffer key that is not a buffer: the data URL is used.
    e.addRepresentation({buffer: 'junk', scaleFactor: 2,
                         dataUrl: image(4, 4).toDataUrl()});
    e.addRepresentation({dataUrl: 'data:text/plain,hi', scaleFactor: 4});
    [before, e.getScaleFactors().join(), e.isEmpty()].join(' ')
  )js"),
            "1 1,2 false");
  // Width and height count only as the object's own properties.
  EXPECT_EQ(Eval(R"js(
    const e = ni.createEmpty();
    e.addRepresentation(Object.assign(Object.create({width: 2, height: 2}),
                                      {buffer: pixels(2, 2)}));
    const inherited = e.isEmpty();
    e.addRepresentation({width: 2, height: 2, buffer: pixels(2, 2)});
    [inherited, e.isEmpty()].join()
  )js"),
            "true,false");
  EXPECT_EQ(RunExpectingException("image(1, 1).addRepresentation()"),
            "TypeError: Not enough arguments.");
}

TEST_F(NativeImageModuleTest, ThumbnailsFitTheSizeAskedFor) {
  engine::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  // Script builds its paths from this global, and the rejection messages expected below contain
  // the same directory.
  node_env().SetGlobal(
      "dir", v8::String::NewFromUtf8(isolate(), temp.GetPath().value().c_str())
                 .ToLocalChecked());
  Run(R"js(
    require('fs').writeFileSync(dir + '/wide.png', image(40, 20).toPng());
    require('fs').writeFileSync(dir + '/text.png', 'not a picture');
    globalThis.results = [];
    // The pool makes them in any order: each keeps its place.
    const note = (p) => { const n = results.push('pending') - 1;
                          p.then(i => { results[n] = size(i); },
                                 e => { results[n] = e.message; }); };
    note(ni.createThumbnailFromPath(dir + '/wide.png', {width: 10, height: 10}));
    note(ni.createThumbnailFromPath(dir + '/wide.png', {width: 100, height: 90}));
    note(ni.createThumbnailFromPath(dir + '/text.png', {width: 10, height: 10}));
    note(ni.createThumbnailFromPath(dir + '/none.png', {width: 10, height: 10}));
    note(ni.createThumbnailFromPath(dir + '/wide.png', {width: 0, height: 10}));
    note(ni.createThumbnailFromPath(dir + '/wide.png', {width: 100, height: 1}));
    note(ni.createThumbnailFromPath(dir + '/wide.png', {width: 10, height: 0}));
    note(ni.createThumbnailFromPath(dir + '/wide.png', {width: 4097, height: 9}));
  )js");
  // Runs the pool tasks and the replies that settle the promises; until then the entries for
  // posted thumbnails still read 'pending'.
  task_environment_.RunUntilIdle();
  // The then callbacks are microtasks and run after the promise is settled, so another script is
  // run before the results are read.
  Run("0");
  const std::string dir = temp.GetPath().value();
  EXPECT_EQ(RunToString("results.join('|')"),
            "10x5|100x50|Cannot make a thumbnail of '" + dir +
                "/text.png'|Cannot make a thumbnail of '" + dir +
                "/none.png'|A thumbnail's width and height must be greater "
                "than 0|100x50|A thumbnail's width and height must be greater "
                "than 0|A thumbnail's width must be at most 4096");
  // A size without a height throws from the call itself, so no promise is involved and the
  // exception can be caught directly.
  EXPECT_EQ(RunExpectingException(
                "ni.createThumbnailFromPath(dir + '/wide.png', {width: 10})"),
            "TypeError: The argument at index 1 must be a size: {width, "
            "height} numbers");
  EXPECT_EQ(RunExpectingException("ni.createThumbnailFromPath(dir)"),
            "TypeError: Not enough arguments.");
}

// Setting the module up installs the hooks that carry images in messages.
TEST_F(NativeImageModuleTest, InstallsTheCloneHooks) {
  // SetUp has already initialized the module, so nothing else needs to be called here.
  EXPECT_NE(GetNativeImageCloneHooks(), nullptr);
}

}  // namespace
}  // namespace vornelle
