// The window's data members with real renderers: URL parts and setters with
// their searchParams, URLSearchParams, TextEncoder/TextDecoder round trips
// with invalid bytes, atob/btoa, crypto's random values and UUIDs, and
// DOMException, including the errors the document model throws; message
// channels with transferred ports and array buffers, and structuredClone.
// Each page checks through script and reports each result as a console line.
#include <memory>
#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::WebContentsRecorder;

// Each page calls report(name, value) per check and done() at the end.
constexpr char kHarness[] =
    "<script>"
    "function report(name, value) {"
    "  console.log('r ' + name + ' ' + (typeof value === 'string' ? value :"
    "    JSON.stringify(value)));"
    "}"
    "function thrown(f) {"
    "  try { f(); return 'none'; } catch (e) {"
    "    return e.name + (e instanceof DOMException ? ' dom ' + e.code : '') +"
    "      (e instanceof TypeError ? ' type' : '') +"
    "      (e instanceof RangeError ? ' range' : ''); }"
    "}"
    "function done() { console.log('done'); }"
    "</script>";

class WebContentsDataTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }

  // The lines the page's script reports, in order.
  std::vector<std::string> RunPage(const std::string& name,
                                   const std::string& script) {
    NativePath path = temp_.GetPath().Append(name + ".html");
    EXPECT_TRUE(WriteFile(path, std::string(kHarness) + "<script>" + script +
                                    "\n</script>"));
    std::unique_ptr<WebContents> contents =
        WebContents::Create(WebContents::CreateParams());
    WebContentsRecorder recorder(contents.get());
    EXPECT_TRUE(contents->LoadUrl(CanonicalUrl("file://" + path.value())));
    EXPECT_TRUE(recorder.WaitForLine("console 1 done"))
        << ::testing::PrintToString(recorder.log());
    return recorder.Reports();
  }

  test::BrowserTestEnvironment environment_;
  ScopedTempDir temp_;
};

struct Page {
  const char* name;
  const char* script;
  std::vector<std::string> expected;
};

TEST_F(WebContentsDataTest, PagesSeeTheDataMembers) {
  const Page kPages[] = {
      {"url-parts",
       "const u = new URL('HTTPS://user:pw@Example.COM:8443/a/./b/../c?x=1&y=2#frag');"
       "report('parts', [u.href, u.protocol, u.username, u.password, u.host,"
       "  u.hostname, u.port, u.pathname, u.search, u.hash, u.origin]);"
       "report('relative', new URL('../d?q', 'http://h.test/a/b/c').href);"
       "report('default port', new URL('http://h.test:80/').host);"
       "report('opaque', [new URL('mailto:someone@h.test').pathname,"
       "  new URL('about:blank').origin]);"
       "report('invalid', thrown(() => new URL('no scheme')));"
       "report('bad base', thrown(() => new URL('/p', 'also not a url')));"
       "report('string', String(u) === u.href && JSON.stringify({u}) ==="
       "  JSON.stringify({u: u.href}));"
       "report('receiver', thrown(() => Object.getOwnPropertyDescriptor("
       "  URL.prototype, 'href').get.call({})));"
       "done();",
       {"parts [\"https://user:pw@example.com:8443/a/c?x=1&y=2#frag\","
        "\"https:\",\"user\",\"pw\",\"example.com:8443\",\"example.com\","
        "\"8443\",\"/a/c\",\"?x=1&y=2\",\"#frag\","
        "\"https://example.com:8443\"]",
        "relative http://h.test/a/d?q", "default port h.test",
        "opaque [\"someone@h.test\",\"null\"]", "invalid TypeError type",
        "bad base TypeError type", "string true",
        "receiver TypeError type"}},
      {"url-setters",
       "const u = new URL('http://h.test/p?a=1#f');"
       "u.pathname = 'x/y z'; report('pathname', u.href);"
       "u.search = '?b=2&c=3'; report('search', [u.href, u.searchParams.get('b')]);"
       "u.hash = 'top'; report('hash', u.href);"
       "u.hash = ''; u.search = ''; report('cleared', u.href);"
       "u.host = 'other.test:81'; report('host', u.href);"
       "u.hostname = 'third.test'; u.port = '82'; report('hostname port', u.href);"
       "u.port = ''; report('no port', u.host);"
       "u.port = 'abc'; report('bad port kept', u.host);"
       "u.username = 'me'; u.password = 'secret'; report('credentials', u.href);"
       "u.protocol = 'https:'; report('protocol', u.href);"
       "u.protocol = 'mailto'; report('special kept', u.protocol);"
       "u.href = 'http://fresh.test/?k=v'; report('href', [u.host, u.searchParams.get('k')]);"
       "report('bad href', thrown(() => { u.href = 'nope'; }) + ' ' + u.href);"
       "u.searchParams.append('n', 'a b&c'); report('params write', u.href);"
       "u.searchParams.delete('k'); u.searchParams.delete('n');"
       "report('params emptied', u.href);"
       "done();",
       {"pathname http://h.test/x/y%20z?a=1#f",
        "search [\"http://h.test/x/y%20z?b=2&c=3#f\",\"2\"]",
        "hash http://h.test/x/y%20z?b=2&c=3#top", "cleared http://h.test/x/y%20z",
        "host http://other.test:81/x/y%20z",
        "hostname port http://third.test:82/x/y%20z", "no port third.test",
        "bad port kept third.test",
        "credentials http://me:secret@third.test/x/y%20z",
        "protocol https://me:secret@third.test/x/y%20z",
        "special kept https:", "href [\"fresh.test\",\"v\"]",
        "bad href TypeError type http://fresh.test/?k=v",
        "params write http://fresh.test/?k=v&n=a+b%26c",
        "params emptied http://fresh.test/"}},
      {"search-params",
       "const p = new URLSearchParams('?b=2&a=1&b=3&c=%E2%82%AC+x&&d');"
       "report('all', [p.getAll('b'), p.get('c'), p.get('d'), p.get('none'), p.size]);"
       "report('has', [p.has('a'), p.has('b', '3'), p.has('b', '4')]);"
       "p.sort(); report('sorted', p.toString());"
       "report('entries', [...p]);"
       "report('keys values', [[...p.keys()], [...p.values()]]);"
       "const seen = []; p.forEach((v, k, o) => seen.push(k + v + (o === p)));"
       "report('forEach', seen);"
       "p.set('b', 'x'); report('set', p.toString());"
       "p.delete('b'); report('delete', p.toString());"
       "report('from pairs', new URLSearchParams([['x', '1'], ['y', '2']]).toString());"
       "report('from map', new URLSearchParams(new Map([['m', 'é']])).toString());"
       "report('from record', new URLSearchParams({r: 's', t: 'u'}).toString());"
       "report('copy', new URLSearchParams(p).toString() === p.toString());"
       "report('bad pair', thrown(() => new URLSearchParams([['only']])));"
       "report('stable sort', (() => { const s = new URLSearchParams('z=1&a=2&z=0&a=1');"
       "  s.sort(); return s.toString(); })());"
       "done();",
       {"all [[\"2\",\"3\"],\"€ x\",\"\",null,5]", "has [true,true,false]",
        "sorted a=1&b=2&b=3&c=%E2%82%AC+x&d=",
        "entries [[\"a\",\"1\"],[\"b\",\"2\"],[\"b\",\"3\"],[\"c\",\"€ x\"],"
        "[\"d\",\"\"]]",
        "keys values [[\"a\",\"b\",\"b\",\"c\",\"d\"],[\"1\",\"2\",\"3\","
        "\"€ x\",\"\"]]",
        "forEach [\"a1true\",\"b2true\",\"b3true\",\"c€ xtrue\",\"dtrue\"]",
        "set a=1&b=x&c=%E2%82%AC+x&d=", "delete a=1&c=%E2%82%AC+x&d=",
        "from pairs x=1&y=2", "from map m=%C3%A9", "from record r=s&t=u",
        "copy true", "bad pair TypeError type",
        "stable sort a=2&a=1&z=1&z=0"}},
      {"text-coding",
       "const e = new TextEncoder();"
       "const bytes = e.encode('a€😀\\ud800');"
       "report('encode', [e.encoding, Array.from(bytes)]);"
       "report('round trip', new TextDecoder().decode(e.encode('héllo 😀')));"
       "const d = new TextDecoder();"
       "report('invalid', [...d.decode(new Uint8Array([0x61, 0xff, 0xe2, 0x82, 0x62, 0xed, 0xa0, 0x80]))]"
       "  .map(c => c.codePointAt(0).toString(16)));"
       "report('bom', [new TextDecoder().decode(new Uint8Array([0xef, 0xbb, 0xbf, 0x41])),"
       "  new TextDecoder('utf-8', {ignoreBOM: true}).decode(new Uint8Array([0xef, 0xbb, 0xbf, 0x41])).length]);"
       "const s = new TextDecoder(); const euro = e.encode('€');"
       "report('stream', s.decode(euro.subarray(0, 1), {stream: true}) + '|' +"
       "  s.decode(euro.subarray(1), {stream: true}) + '|' + s.decode());"
       "report('truncated end', new TextDecoder().decode(euro.subarray(0, 2)).codePointAt(0).toString(16));"
       "const fatal = new TextDecoder('utf-8', {fatal: true});"
       "report('fatal', [fatal.fatal, thrown(() => fatal.decode(new Uint8Array([0xc0, 0x80]))),"
       "  fatal.decode(new Uint8Array([0x6f, 0x6b]))]);"
       "report('label', [new TextDecoder(' UTF8 ').encoding, new TextDecoder('latin1').encoding,"
       "  new TextDecoder('latin1').decode(new Uint8Array([0xe9])),"
       "  thrown(() => new TextDecoder('no-such-charset'))]);"
       "report('buffer', new TextDecoder().decode(e.encode('xyz').buffer));"
       "report('bad input', thrown(() => new TextDecoder().decode('text')));"
       "const room = new Uint8Array(5);"
       "report('encodeInto', [e.encodeInto('ab€c', room), Array.from(room)]);"
       "done();",
       {"encode [\"utf-8\",[97,226,130,172,240,159,152,128,239,191,189]]",
        "round trip héllo 😀",
        "invalid [\"61\",\"fffd\",\"fffd\",\"62\",\"fffd\",\"fffd\",\"fffd\"]",
        "bom [\"A\",2]", "stream |€|", "truncated end fffd",
        "fatal [true,\"TypeError type\",\"ok\"]",
        "label [\"utf-8\",\"windows-1252\",\"é\",\"RangeError range\"]",
        "buffer xyz", "bad input TypeError type",
        "encodeInto [{\"read\":3,\"written\":5},[97,98,226,130,172]]"}},
      {"base64",
       "report('btoa', [btoa(''), btoa('a'), btoa('ab'), btoa('abc'), btoa('\\xff\\xfe')]);"
       "report('atob', [atob('YWJj'), atob(' YW\\nI= '), atob('YQ'), atob('')]);"
       "report('atob round trip', atob(btoa('\\x00\\x80\\xff')) === '\\x00\\x80\\xff');"
       "report('errors', [thrown(() => atob('YQ=')), thrown(() => atob('Y')),"
       "  thrown(() => atob('Y*==')), thrown(() => btoa('€'))]);"
       "done();",
       {"btoa [\"\",\"YQ==\",\"YWI=\",\"YWJj\",\"//4=\"]",
        "atob [\"abc\",\"ab\",\"a\",\"\"]", "atob round trip true",
        "errors [\"InvalidCharacterError dom 5\",\"InvalidCharacterError dom 5\","
        "\"InvalidCharacterError dom 5\",\"InvalidCharacterError dom 5\"]"}},
      {"crypto",
       "const a = new Uint8Array(65536);"
       "report('same array', crypto.getRandomValues(a) === a && a.some(v => v !== 0));"
       "report('typed', [new Int32Array(4), new BigUint64Array(2), new Uint8ClampedArray(3)]"
       "  .map(t => crypto.getRandomValues(t).length));"
       "report('limit', thrown(() => crypto.getRandomValues(new Uint8Array(65537))));"
       "report('float', thrown(() => crypto.getRandomValues(new Float64Array(1))));"
       "report('not a view', thrown(() => crypto.getRandomValues([1, 2])));"
       "const ids = new Set(); let form = true;"
       "for (let i = 0; i < 50; ++i) { const id = crypto.randomUUID(); ids.add(id);"
       "  form = form && /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(id); }"
       "report('uuid', [form, ids.size]);"
       "done();",
       {"same array true", "typed [4,2,3]",
        "limit QuotaExceededError dom 22", "float TypeMismatchError dom 17",
        "not a view TypeError type", "uuid [true,50]"}},
      {"dom-exception",
       "const e = new DOMException('went wrong', 'NotFoundError');"
       "report('fields', [e.name, e.message, e.code, e instanceof Error,"
       "  Object.prototype.toString.call(e), String(e)]);"
       "report('defaults', [new DOMException().name, new DOMException().message,"
       "  new DOMException('m', 'Custom').code]);"
       "report('constants', [DOMException.SYNTAX_ERR, DOMException.DATA_CLONE_ERR,"
       "  e.NOT_FOUND_ERR, DOMException.QUOTA_EXCEEDED_ERR]);"
       "report('call', thrown(() => DOMException('x')));"
       "report('tree', [thrown(() => document.documentElement.appendChild(document)),"
       "  thrown(() => document.querySelector('[[')),"
       "  thrown(() => document.createElement('a b')),"
       "  thrown(() => document.documentElement.removeChild(document.createElement('p'))),"
       "  thrown(() => postMessage(() => 1, '*'))]);"
       "done();",
       {"fields [\"NotFoundError\",\"went wrong\",8,true,\"[object DOMException]\","
        "\"NotFoundError: went wrong\"]",
        "defaults [\"Error\",\"\",0]", "constants [12,25,8,22]",
        "call TypeError type",
        "tree [\"HierarchyRequestError dom 3\",\"SyntaxError dom 12\","
        "\"InvalidCharacterError dom 5\",\"NotFoundError dom 8\","
        "\"DataCloneError dom 25\"]"}},
  };
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.name);
    EXPECT_THAT(RunPage(page.name, page.script),
                ::testing::ElementsAreArray(page.expected));
  }
}

TEST_F(WebContentsDataTest, PagesSeeMessagingMembers) {
  const Page kPages[] = {
      {"channel",
       "function next(port) { return new Promise(r => {"
       "  port.addEventListener('message', r, {once: true}); port.start(); }); }"
       "(async () => {"
       "  const ch = new MessageChannel();"
       "  const inner = new MessageChannel();"
       "  const buf = new Uint8Array([1, 2, 3]).buffer;"
       "  const got = next(ch.port2);"
       "  ch.port1.postMessage({text: 'hi', buf, port: inner.port1}, [buf, inner.port1]);"
       "  report('sender after', [buf.byteLength, thrown(() => inner.port1.postMessage('x')),"
       "    thrown(() => ch.port1.postMessage(1, [inner.port1]))]);"
       "  const e = await got;"
       "  report('received', [e.type, e.data.text, Array.from(new Uint8Array(e.data.buf)),"
       "    e.ports.length, e.data.port === e.ports[0], e.isTrusted,"
       "    e instanceof MessageEvent, e.origin, e.source,"
       "    e.ports[0] instanceof MessagePort, String(e.ports[0]),"
       "    thrown(() => new MessagePort())]);"
       "  const back = next(inner.port2);"
       "  e.data.port.postMessage('through the moved port');"
       "  report('moved port', (await back).data);"
       "  const reply = new Promise(r => { ch.port1.onmessage = r; });"
       "  e.data.port.addEventListener('message', m => ch.port2.postMessage('echo ' + m.data));"
       "  e.data.port.start();"
       "  inner.port2.postMessage('ping');"
       "  report('echo', (await reply).data);"
       "  const queued = new MessageChannel(); const order = [];"
       "  queued.port1.postMessage(1); queued.port1.postMessage(2);"
       "  queued.port2.addEventListener('message', m => order.push(m.data));"
       "  await new Promise(r => setTimeout(r, 0));"
       "  report('waits for start', order.length);"
       "  const both = new Promise(r => queued.port2.addEventListener('message', () => {"
       "    if (order.length === 2) r(); }));"
       "  queued.port2.start(); await both;"
       "  report('in order', order);"
       "  const closing = new MessageChannel(); const late = [];"
       "  closing.port2.onmessage = m => late.push(m.data);"
       "  const peerClose = new Promise(r => { closing.port2.onclose ="
       "    e => r([e.type, e.isTrusted, closing.port2.onclose !== null]); });"
       "  closing.port1.close(); closing.port1.postMessage('lost');"
       "  closing.port2.postMessage('also lost');"
       "  await new Promise(r => setTimeout(r, 0));"
       "  report('closed', late.length);"
       "  report('peer close', await peerClose);"
       "  const handler = () => {}; ch.port1.onmessage = handler;"
       "  report('handler', [ch.port1.onmessage === handler, (ch.port1.onmessage = 5, ch.port1.onmessage)]);"
       "  report('errors', [thrown(() => ch.port1.postMessage(() => 1)),"
       "    thrown(() => ch.port1.postMessage({p: ch.port2})),"
       "    thrown(() => ch.port1.postMessage(0, [ch.port1])),"
       "    thrown(() => { const b = new ArrayBuffer(1); ch.port1.postMessage(0, [b, b]); }),"
       "    thrown(() => ch.port1.postMessage(0, [{}])),"
       "    thrown(() => ch.port1.postMessage(0, 'not a list')),"
       "    thrown(() => ch.port1.postMessage()),"
       "    thrown(() => MessageChannel())]);"
       "  const target = new MessageChannel().port1; let custom = 0;"
       "  target.addEventListener('ping', () => ++custom);"
       "  report('dispatch', [target.dispatchEvent(new Event('ping')), custom]);"
       "  const viaWindow = new MessageChannel();"
       "  const arrived = new Promise(r => addEventListener('message', r, {once: true}));"
       "  postMessage({kind: 'port'}, '*', [viaWindow.port1]);"
       "  const w = await arrived;"
       "  const answer = next(viaWindow.port2);"
       "  w.ports[0].postMessage('over the window');"
       "  report('window', [w.data.kind, w.ports.length, (await answer).data]);"
       "  done();"
       "})().catch(e => { report('failed', String(e)); done(); });",
       {"sender after [0,\"none\",\"DataCloneError dom 25\"]",
        "received [\"message\",\"hi\",[1,2,3],1,true,true,true,\"\",null,"
        "true,\"[object MessagePort]\",\"TypeError type\"]",
        "moved port through the moved port", "echo echo ping",
        "waits for start 0", "in order [1,2]", "closed 0",
        "peer close [\"close\",true,true]",
        "handler [true,null]",
        "errors [\"DataCloneError dom 25\",\"DataCloneError dom 25\","
        "\"DataCloneError dom 25\",\"DataCloneError dom 25\","
        "\"DataCloneError dom 25\",\"TypeError type\",\"TypeError type\","
        "\"TypeError type\"]",
        "dispatch [true,1]", "window [\"port\",1,\"over the window\"]"}},
      {"structured-clone",
       "const cyclic = {name: 'root', list: [1, 'two', {three: 3}]};"
       "cyclic.self = cyclic; cyclic.list.push(cyclic.list);"
       "const copy = structuredClone(cyclic);"
       "report('cyclic', [copy !== cyclic, copy.self === copy, copy.list[3] === copy.list,"
       "  copy.list[2].three, copy.name]);"
       "const rich = structuredClone({when: new Date(0), map: new Map([[1, 'a']]),"
       "  set: new Set([2]), re: /x/g, big: 5n, bytes: new Uint16Array([7])});"
       "report('types', [rich.when instanceof Date, rich.when.getTime(), rich.map.get(1),"
       "  rich.set.has(2), rich.re.flags, typeof rich.big, rich.bytes[0]]);"
       "const buf = new ArrayBuffer(8);"
       "const moved = structuredClone(buf, {transfer: [buf]});"
       "report('transfer', [buf.byteLength, moved.byteLength]);"
       "const ch = new MessageChannel();"
       "const port = structuredClone(ch.port1, {transfer: [ch.port1]});"
       "report('port', [port !== ch.port1, typeof port.postMessage]);"
       "report('errors', [thrown(() => structuredClone(() => 1)),"
       "  thrown(() => structuredClone({node: document.documentElement})),"
       "  thrown(() => structuredClone(Symbol('s'))),"
       "  thrown(() => structuredClone(1, {transfer: [buf]})),"
       "  thrown(() => structuredClone()),"
       "  thrown(() => structuredClone(1, 'options'))]);"
       "report('nothing moved on failure', (() => { const b = new ArrayBuffer(4);"
       "  try { structuredClone({b, f() {}}, {transfer: [b]}); } catch (e) {}"
       "  return b.byteLength; })());"
       "port.onmessage = e => { report('moved port works', e.data); done(); };"
       "ch.port2.postMessage('hello');",
       {"cyclic [true,true,true,3,\"root\"]",
        "types [true,0,\"a\",true,\"g\",\"bigint\",7]", "transfer [0,8]",
        "port [true,\"function\"]",
        "errors [\"DataCloneError dom 25\",\"DataCloneError dom 25\","
        "\"DataCloneError dom 25\",\"DataCloneError dom 25\",\"TypeError type\","
        "\"TypeError type\"]",
        "nothing moved on failure 4", "moved port works hello"}},
  };
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.name);
    EXPECT_THAT(RunPage(page.name, page.script),
                ::testing::ElementsAreArray(page.expected));
  }
}

}  // namespace
}  // namespace engine
