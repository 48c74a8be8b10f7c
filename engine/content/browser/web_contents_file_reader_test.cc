// FileReader in real renderers: each kind of read of a Blob with its events
// in order, abort, a read started from a handler, and misuse.
#include <string>
#include <vector>

#include "engine/content/test/script_steps_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ::testing::ElementsAreArray;

using WebContentsFileReaderTest = test::ScriptStepsTest;

// Each read kind gives its result after loadstart and progress, with load
// and loadend; readyState is LOADING from the call to the end.
TEST_F(WebContentsFileReaderTest, ReadsGiveTheirResultsWithEvents) {
  EXPECT_THAT(
      RunSteps(
          "const types = ['loadstart', 'progress', 'load', 'error', 'abort',"
          "               'loadend'];"
          "const read = (blob, how, ...more) => new Promise((resolve) => {"
          "  const reader = new FileReader(), seen = [];"
          "  for (const type of types) reader.addEventListener(type, (e) =>"
          "    seen.push(type === 'progress' ? type + ':' + e.loaded + '/' +"
          "              e.total : type));"
          "  reader.onload = (e) => seen.push('load state ' +"
          "    reader.readyState + ' ' + (e.target === reader));"
          "  reader.addEventListener('loadend', () => resolve({reader, seen}));"
          "  reader[how](blob, ...more);"
          "  seen.push('state ' + reader.readyState + ' ' + reader.result);"
          "});"
          "const bytes = (...list) => new Blob([new Uint8Array(list)]);"
          "const cases = ["
          "  [new Blob(['h\\u00e9llo']), 'readAsText'],"
          "  [bytes(0xFF, 0xFE, 0x68, 0, 0x69, 0), 'readAsText', 'utf-8'],"
          "  [bytes(0xE9), 'readAsText', 'iso-8859-1'],"
          "  [bytes(0xE9), 'readAsText', 'no-such-label'],"
          "  [bytes(1, 2, 3), 'readAsArrayBuffer'],"
          "  [new Blob(['hi'], {type: 'text/plain'}), 'readAsDataURL'],"
          "  [new Blob(['hi']), 'readAsDataURL'],"
          "  [bytes(0, 200, 65), 'readAsBinaryString'],"
          "  [new Blob([]), 'readAsText'],"
          "];"
          "for (const [blob, how, ...more] of cases) {"
          "  const {reader, seen} = await read(blob, how, ...more);"
          "  let result = reader.result;"
          "  if (result instanceof ArrayBuffer)"
          "    result = 'buffer ' + [...new Uint8Array(result)];"
          "  else if (how === 'readAsBinaryString')"
          "    result = [...result].map((c) => c.charCodeAt(0)).join(',');"
          "  log(how, JSON.stringify(result), reader.readyState, reader.error);"
          "  if (how === 'readAsText' && !more.length) log(seen.join(' '));"
          "}"
          "log('states', FileReader.EMPTY, FileReader.LOADING,"
          "    FileReader.DONE, new FileReader().readyState);"),
      ElementsAreArray(
          {"readAsText \"h\u00e9llo\" 2 ",
           "state 1 null loadstart progress:6/6 load state 2 true load loadend",
           "readAsText \"hi\" 2 ", "readAsText \"\u00e9\" 2 ",
           "readAsText \"\xEF\xBF\xBD\" 2 ",
           "readAsArrayBuffer \"buffer 1,2,3\" 2 ",
           "readAsDataURL \"data:text/plain;base64,aGk=\" 2 ",
           "readAsDataURL \"data:application/octet-stream;base64,aGk=\" 2 ",
           "readAsBinaryString \"0,200,65\" 2 ", "readAsText \"\" 2 ",
           "state 1 null loadstart progress:0/0 load state 2 true load loadend",
           "states 0 1 2 0"}));
}

// abort() ends a read at once with abort and loadend (no load follows); a
// second read while one is in progress throws InvalidStateError; a read
// started from a handler runs; bad arguments throw TypeErrors.
TEST_F(WebContentsFileReaderTest, AbortAndMisuse) {
  // The first abort() runs before the read's loadstart task, so loadstart is never seen; the two
  // turns give a stale task time to show itself. In the second part each read started from a
  // handler puts the reader back in LOADING, which suppresses the loadend of the read before it.
  // So "first" gives only abort, "second" only load, and "third" both load and loadend. The
  // promise resolves in the load handler, before that loadend, so one more turn is awaited before
  // the order is logged. A handler set to a non-function becomes null, which logs as an empty
  // string.
  EXPECT_THAT(
      RunSteps(
          "const reader = new FileReader(), seen = [];"
          "for (const type of ['loadstart', 'load', 'abort', 'loadend'])"
          "  reader.addEventListener(type, () => seen.push(type + ' ' +"
          "    reader.readyState));"
          "reader.abort();"
          "log('idle abort', seen.length, reader.readyState);"
          "reader.readAsText(new Blob(['one']));"
          "try { reader.readAsArrayBuffer(new Blob(['two'])); } catch (e) {"
          "  log('busy', e.name, e instanceof DOMException); }"
          "reader.abort();"
          "log('aborted', seen.join(', '), reader.result);"
          "await turn(); await turn();"
          "log('after', seen.join(', '));"
          // A new read from the abort handler, then one from a load handler.
          "const again = new FileReader(); const order = [];"
          "again.onabort = () => { order.push('abort');"
          "  again.readAsText(new Blob(['second'])); };"
          "again.onloadend = () => order.push('loadend ' + again.result);"
          "const finished = new Promise((resolve) => {"
          "  again.onload = () => { order.push('load ' + again.result);"
          "    if (again.result === 'second') {"
          "      again.onload = () => { order.push('load ' + again.result);"
          "                             resolve(); };"
          "      again.readAsText(new Blob(['third'])); } }; });"
          "again.readAsText(new Blob(['first'])); again.abort();"
          "await finished; await turn();"
          "log('order', order.join(', '));"
          "const handler = () => {}; again.onerror = handler;"
          "log('handler', again.onerror === handler);"
          "again.onerror = 'text'; log('not a function', again.onerror);"
          "for (const bad of [() => again.readAsText('text'),"
          "                   () => again.readAsDataURL(),"
          "                   () => again.readAsArrayBuffer({}),"
          "                   () => FileReader(),"
          "                   () => FileReader.prototype.abort.call({})]) {"
          "  try { bad(); log('accepted'); } catch (e) { log(e.name); } }"),
      ElementsAreArray({"idle abort 0 0", "busy InvalidStateError true",
                        "aborted abort 2, loadend 2 ",
                        "after abort 2, loadend 2",
                        "order abort, load second, load third, loadend third",
                        "handler true", "not a function ", "TypeError",
                        "TypeError", "TypeError", "TypeError", "TypeError"}));
}

}  // namespace
}  // namespace engine
