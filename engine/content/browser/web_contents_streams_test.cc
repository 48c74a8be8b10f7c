// ReadableStreams script makes, in real renderers: sources pulled on demand
// by the queue's high-water mark, byte streams read into the reader's own
// buffers, tee, async iteration, and the bodies of Response and Request.
#include <string>
#include <vector>

#include "engine/content/test/script_steps_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using ::testing::ElementsAreArray;

using WebContentsStreamsTest = test::ScriptStepsTest;

// A source is pulled until its queue reaches the high-water mark (counted
// by size() when given), one pull at a time, and again as reads take
// chunks; a failing pull, start or size() errors the stream.
TEST_F(WebContentsStreamsTest, PullFollowsTheHighWaterMark) {
  // desiredSize is the high-water mark minus the queued size, and pulling goes on while it is
  // above zero. With a mark of 2 the pulls see 2, then 1, and stop until collect reads. With
  // size() and a mark of 10, four-character chunks leave 6, 2, then -2, so the last chunk may
  // overshoot. The slow source replaces finish on every pull, so a turn() must pass between calls
  // to let the next pull install its own. lazyBefore is saved before the read, since that read
  // itself causes the one pull. An errored stream has a null desiredSize, logged as nothing after
  // RangeError.
  EXPECT_THAT(
      RunSteps(
          "let n = 0; const wanted = [];"
          "const counted = new ReadableStream({"
          "  start(c) { log('start', c.desiredSize,"
          "    c instanceof ReadableStreamDefaultController); },"
          "  pull(c) { wanted.push(c.desiredSize); c.enqueue(++n);"
          "    if (n === 5) c.close(); }}, {highWaterMark: 2});"
          "await turn();"
          "log('filled', wanted.join(','));"
          "log('read', await collect(counted), 'pulls', wanted.length);"
          // size() counts the queue.
          "const sized = [];"
          "const bySize = new ReadableStream({pull(c) {"
          "    c.enqueue('abcd'); sized.push(c.desiredSize); }},"
          "  {highWaterMark: 10, size: (chunk) => chunk.length});"
          "await turn();"
          "log('sized', sized.join(','));"
          // A pull that returns a promise is not called again before it
          // settles.
          "let running = 0, most = 0, finish;"
          "const slow = new ReadableStream({pull(c) {"
          "  running++; most = Math.max(most, running);"
          "  return new Promise((resolve) => { finish = () => {"
          "    running--; c.enqueue('x'); resolve(); }; }); }},"
          "  {highWaterMark: 3});"
          "const slowReader = slow.getReader();"
          "const reads = [slowReader.read(), slowReader.read()];"
          "await turn(); finish(); await turn(); finish(); await turn();"
          "log('one at a time', most, (await reads[0]).value,"
          "    (await reads[1]).value);"
          // Nothing pulls a stream with no want: a zero mark and no read.
          "let lazyPulls = 0;"
          "const lazy = new ReadableStream({pull(c) { lazyPulls++;"
          "  c.enqueue('lazy'); }}, {highWaterMark: 0});"
          "await turn();"
          "const lazyBefore = lazyPulls;"
          "log('lazy', lazyBefore, (await lazy.getReader().read()).value,"
          "    lazyPulls);"
          // Failures.
          "const failures = ["
          "  new ReadableStream({pull() { throw new RangeError('pull'); }}),"
          "  new ReadableStream({pull() {"
          "    return Promise.reject(new SyntaxError('later')); }}),"
          "  new ReadableStream({start() {"
          "    return Promise.reject(new URIError('start')); }}),"
          "];"
          "for (const failed of failures) {"
          "  await failed.getReader().read().then(() => log('read'),"
          "      (e) => log('failed', e.name, e.message)); }"
          "let sizeController;"
          "const badSize = new ReadableStream({start(c) {"
          "  sizeController = c; }}, {size() { throw new EvalError('size'); "
          "}});"
          "try { sizeController.enqueue(1); } catch (e) {"
          "  log('size threw', e.name); }"
          "await badSize.getReader().read().catch("
          "    (e) => log('errored by size', e.message));"
          "const negative = new ReadableStream({start(c) { sizeController = c;"
          "  }}, {size: () => -1});"
          "try { sizeController.enqueue(1); } catch (e) {"
          "  log('negative', e.name, sizeController.desiredSize); }"
          "const closing = new ReadableStream({start(c) { c.close();"
          "  log('closed size', c.desiredSize);"
          "  try { c.close(); } catch (e) { log('close twice', e.name); } }});"
          "for (const bad of ["
          "    () => new ReadableStream({}, {highWaterMark: -1}),"
          "    () => new ReadableStream({}, {highWaterMark: NaN}),"
          "    () => new ReadableStream({}, {size: 3}),"
          "    () => new ReadableStream({pull: 'no'}),"
          "    () => new ReadableStream({type: 'bytes'}, {size: () => 1}),"
          "    () => new ReadableStreamDefaultController()]) {"
          "  try { bad(); log('accepted'); } catch (e) { log(e.name); } }"),
      ElementsAreArray({"start 2 true",
                        "filled 2,1",
                        "read 1,2,3,4,5 pulls 5",
                        "sized 6,2,-2",
                        "one at a time 1 x x",
                        "lazy 0 lazy 1",
                        "failed RangeError pull",
                        "failed SyntaxError later",
                        "failed URIError start",
                        "size threw EvalError",
                        "errored by size size",
                        "negative RangeError ",
                        "closed size 0",
                        "close twice TypeError",
                        "RangeError",
                        "RangeError",
                        "TypeError",
                        "TypeError",
                        "RangeError",
                        "TypeError"}));
}

// A byte stream fills the BYOB reader's view (its buffer moves into the
// result) from what is queued or through the controller's byobRequest;
// whole elements only, the rest waits for the next read.
TEST_F(WebContentsStreamsTest, ByteStreamsFillTheReadersView) {
  // Reading with a view detaches its buffer, so given drops to 0 bytes while the result keeps all
  // 8, only 3 of them filled. A byte stream's default mark is 0, so ten queued bytes give -10.
  // They leave as 4, then two 16-bit elements, logged as bytes so that byte order does not matter,
  // then 9,10 in a short read, and only then done. Three bytes fill one 16-bit element; the odd
  // byte left at the close makes the next read fail. A source that closes with a read pending must
  // still call respond(0) to settle it. Failed respond calls leave the request usable, so
  // respond(2) still answers.
  EXPECT_THAT(
      RunSteps(
          "const asked = [];"
          "const pulled = new ReadableStream({type: 'bytes',"
          "  pull(c) { const request = c.byobRequest;"
          "    asked.push(request.view.byteLength);"
          "    request.view.set([1, 2, 3]); request.respond(3); }});"
          "const reader = pulled.getReader({mode: 'byob'});"
          "const given = new Uint8Array(8);"
          "let {value, done} = await reader.read(given);"
          "log('pulled', value.constructor.name, [...value].join(','), done,"
          "    given.byteLength, value.buffer.byteLength, asked.join(','),"
          "    reader instanceof ReadableStreamBYOBReader);"
          "reader.releaseLock();"
          // Queued bytes are spread over reads of other view kinds.
          "let control;"
          "const queued = new ReadableStream({type: 'bytes',"
          "  start(c) { control = c; }});"
          "control.enqueue(new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]));"
          "log('desired', control.desiredSize,"
          "    control instanceof ReadableByteStreamController);"
          "const byob = queued.getReader({mode: 'byob'});"
          "({value} = await byob.read(new Uint8Array(4)));"
          "log('part', [...value].join(','));"
          "({value} = await byob.read(new Uint16Array(2)));"
          "log('sixteen', value.constructor.name, value.length,"
          "    [...new Uint8Array(value.buffer)].join(','));"
          "control.close();"
          "({value, done} = await byob.read(new Uint8Array(4)));"
          "log('rest', [...value].join(','), done);"
          "({value, done} = await byob.read(new Uint8Array(4)));"
          "log('end', value.byteLength, done);"
          // Half an element left at the close fails the read.
          "const odd = new ReadableStream({type: 'bytes', start(c) {"
          "  c.enqueue(new Uint8Array([1, 2, 3])); c.close(); }});"
          "const oddReader = odd.getReader({mode: 'byob'});"
          "({value} = await oddReader.read(new Uint16Array(4)));"
          "log('whole', value.length);"
          "await oddReader.read(new Uint16Array(1)).catch("
          "    (e) => log('half', e.name));"
          // respondWithNewView, a close answered with respond(0), a default
          // reader and a buffer the stream allocates.
          "const viewed = new ReadableStream({type: 'bytes', pull(c) {"
          "  const view = c.byobRequest.view;"
          "  const part = new Uint8Array(view.buffer, view.byteOffset, 2);"
          "  part.set([7, 7]); c.byobRequest.respondWithNewView(part); }});"
          "({value} = await viewed.getReader({mode: 'byob'}).read("
          "    new Uint8Array(5)));"
          "log('new view', [...value].join(','));"
          "const closer = new ReadableStream({type: 'bytes', pull(c) {"
          "  c.close(); c.byobRequest.respond(0); }});"
          "({value, done} = await closer.getReader({mode: 'byob'}).read("
          "    new Uint8Array(2)));"
          "log('closed', value.byteLength, done);"
          "const plain = new ReadableStream({type: 'bytes', start(c) {"
          "  c.enqueue(new Uint8Array([4, 5])); c.close(); }});"
          "log('default', await collect(plain));"
          "const allocated = new ReadableStream({type: 'bytes',"
          "  autoAllocateChunkSize: 16, pull(c) {"
          "    const view = c.byobRequest.view; view[0] = 42;"
          "    c.byobRequest.respond(1); c.close(); }});"
          "const allocatedReader = allocated.getReader();"
          "({value} = await allocatedReader.read());"
          "log('allocated', value.length, value[0], value.buffer.byteLength,"
          "    (await allocatedReader.read()).done);"
          // Misuse.
          "let held;"
          "const misused = new ReadableStream({type: 'bytes', pull(c) {"
          "  held = c; }});"
          "const misusedReader = misused.getReader({mode: 'byob'});"
          "const waiting = misusedReader.read(new Uint8Array(4));"
          "await turn();"
          "const request = held.byobRequest;"
          "for (const bad of [() => request.respond(0),"
          "                   () => request.respond(5),"
          "                   () => held.enqueue(new Uint8Array(0)),"
          "                   () => held.enqueue('text')]) {"
          "  try { bad(); log('accepted'); } catch (e) { log(e.name); } }"
          "request.respond(2);"
          "log('answered', (await waiting).value.length, request.view);"
          "try { request.respond(1); } catch (e) { log('again', e.name); }"
          "for (const bad of [() => misusedReader.read('x'),"
          "                   () => misusedReader.read(new Uint8Array(0))]) {"
          "  await bad().then(() => log('read'), (e) => log(e.name)); }"
          "try { new ReadableStream().getReader({mode: 'byob'}); } catch (e) {"
          "  log('not bytes', e.name); }"
          "try { new ReadableStream().getReader({mode: 'other'}); } catch (e) {"
          "  log('mode', e.name); }"),
      ElementsAreArray({"pulled Uint8Array 1,2,3 false 0 8 8 true",
                        "desired -10 true",
                        "part 1,2,3,4",
                        "sixteen Uint16Array 2 5,6,7,8",
                        "rest 9,10 false",
                        "end 0 true",
                        "whole 1",
                        "half TypeError",
                        "new view 7,7",
                        "closed 0 true",
                        "default 4,5",
                        "allocated 1 42 16 true",
                        "RangeError",
                        "RangeError",
                        "TypeError",
                        "TypeError",
                        "answered 2 ",
                        "again TypeError",
                        "TypeError",
                        "TypeError",
                        "not bytes TypeError",
                        "mode TypeError"}));
}

// tee() gives both branches every chunk while the stream stays locked; the
// source is cancelled once both branches are, with both reasons; errors
// reach both. Async iteration releases the lock at the end, cancels when
// left early unless preventCancel was asked for.
TEST_F(WebContentsStreamsTest, TeeAndAsyncIteration) {
  // Collecting left before right shows that a branch queues what its sibling has already read;
  // likewise firstReader takes 0 and 1 and secondReader still starts at 0. The source's cancel
  // sets reasons, so it logs as nothing after one cancel and as both reasons after two. The loop
  // with preventCancel stops on chunk 1, and a new reader then gets 2, with locked logged before
  // that reader takes the lock. A plain break cancels with no reason, which String() turns into
  // the word undefined. An error raised inside a loop body surfaces at the next read, and the lock
  // is released before the catch runs.
  EXPECT_THAT(
      RunSteps(
          "const fixed = new ReadableStream({start(c) {"
          "  c.enqueue('a'); c.enqueue('b'); c.close(); }});"
          "const [left, right] = fixed.tee();"
          "log('tee', fixed.locked, await collect(left), await collect(right));"
          "try { fixed.tee(); } catch (e) { log('locked', e.name); }"
          "let n = 0, reasons;"
          "const counting = new ReadableStream({"
          "  pull(c) { c.enqueue(n++); }, cancel(r) { reasons = r; }});"
          "const [first, second] = counting.tee();"
          "const firstReader = first.getReader();"
          "const secondReader = second.getReader();"
          "log('branches', (await firstReader.read()).value,"
          "    (await firstReader.read()).value,"
          "    (await secondReader.read()).value);"
          "await firstReader.cancel('one');"
          "log('one cancelled', JSON.stringify(reasons));"
          "await secondReader.cancel('two');"
          "log('both cancelled', JSON.stringify(reasons));"
          "let fail;"
          "const failing = new ReadableStream({start(c) { fail = c; }});"
          "const [x, y] = failing.tee();"
          "const readings = [x.getReader().read(), y.getReader().read()];"
          "fail.error(new RangeError('gone'));"
          "for (const reading of readings)"
          "  await reading.catch((e) => log('branch', e.message));"
          "const bytes = new ReadableStream({type: 'bytes', start(c) {"
          "  c.enqueue(new Uint8Array([1, 2])); c.close(); }});"
          "const [b1, b2] = bytes.tee();"
          "const into = await b2.getReader({mode: 'byob'}).read("
          "    new Uint8Array(4));"
          "log('byte branches', [...(await b1.getReader().read()).value],"
          "    [...into.value]);"
          // Leaving a loop early cancels; preventCancel keeps the stream.
          "let cancelled = 'no', m = 0;"
          "const endless = new ReadableStream({"
          "  pull(c) { c.enqueue(m++); }, cancel(r) { cancelled = String(r); "
          "}});"
          "for await (const chunk of endless.values({preventCancel: true})) {"
          "  if (chunk === 1) break; }"
          "log('kept', cancelled, endless.locked,"
          "    (await endless.getReader().read()).value);"
          "const endless2 = new ReadableStream({"
          "  pull(c) { c.enqueue(m++); }, cancel(r) { cancelled = String(r); "
          "}});"
          "for await (const chunk of endless2) break;"
          "log('left', cancelled, endless2.locked);"
          "const iterator = endless2.values();"
          "log('own iterator', iterator[Symbol.asyncIterator]() === iterator);"
          "let broken;"
          "const breaking = new ReadableStream({start(c) { broken = c;"
          "  c.enqueue('ok'); }});"
          "try { for await (const chunk of breaking) {"
          "    log('got', chunk); broken.error(new TypeError('midway')); }"
          "} catch (e) { log('loop threw', e.message, breaking.locked); }"
          // A reader made with the constructor locks like getReader.
          "const direct = new ReadableStream({start(c) { c.enqueue(9); }});"
          "const directReader = new ReadableStreamDefaultReader(direct);"
          "log('constructed', direct.locked,"
          "    (await directReader.read()).value);"
          "try { new ReadableStreamDefaultReader(direct); } catch (e) {"
          "  log('second', e.name); }"
          "try { new ReadableStreamBYOBReader(direct); } catch (e) {"
          "  log('byob', e.name); }"),
      ElementsAreArray(
          {"tee true a,b a,b", "locked TypeError", "branches 0 1 0",
           "one cancelled ", "both cancelled [\"one\",\"two\"]", "branch gone",
           "branch gone", "byte branches 1,2 1,2", "kept no false 2",
           "left undefined false", "own iterator true", "got ok",
           "loop threw midway false", "constructed true 9", "second TypeError",
           "byob TypeError"}));
}

// A response without a body has a null body (made so, or a status that
// never carries one); a request made from another takes its body and the
// other's body is used (a clone's is not).
TEST_F(WebContentsStreamsTest, BodiesOfResponsesAndRequests) {
  // A null body logs as nothing, which explains the runs of spaces; an empty string still makes a
  // stream. Building a Request from another marks the source used at once, so a second attempt
  // throws, but passing a body in the init leaves the source unread, and copy still yields sent.
  // Cloning a response tees its body: the stream held in body stays locked, the response gets a
  // new one, and both texts read q0q1 though the clone is drained first. A GET may not carry a
  // body, and that check fails before the body is taken, so refused stays unused.
  EXPECT_THAT(
      RunSteps(
          "log('responses', new Response().body, new Response(null).body,"
          "    new Response('').body instanceof ReadableStream,"
          "    new Response().bodyUsed);"
          "log('no content', (await fetch('/empty')).body,"
          "    await (await fetch('/empty')).text() === '');"
          "log('clone', new Response(null).clone().body);"
          "const original = new Request('/t', {method: 'POST', body: 'sent'});"
          "const copy = original.clone();"
          "log('clone keeps', original.bodyUsed);"
          "const moved = new Request(original);"
          "log('moved', original.bodyUsed, await moved.text());"
          "try { new Request(original); } catch (e) { log('again', e.name); }"
          "const replaced = new Request(copy, {body: 'other'});"
          "log('replaced', copy.bodyUsed, await replaced.text(),"
          "    await copy.text());"
          "let k = 0;"
          "log('pulled body', await new Response(new ReadableStream({"
          "  pull(c) { c.enqueue(new TextEncoder().encode('p' + k));"
          "    if (++k === 3) c.close(); }})).text());"
          "let q = 0;"
          "const pulledResponse = new Response(new ReadableStream({"
          "  pull(c) { c.enqueue(new TextEncoder().encode('q' + q));"
          "    if (++q === 2) c.close(); }}));"
          "const body = pulledResponse.body;"
          "const cloned = pulledResponse.clone();"
          "log('clone first', await cloned.text(), await pulledResponse.text(),"
          "    body.locked, pulledResponse.body !== body);"
          "const refused = new Request('/t', {method: 'POST', body: 'kept'});"
          "try { new Request(refused, {method: 'GET'}); } catch (e) {"
          "  log('refused', e.name, refused.bodyUsed); }"),
      ElementsAreArray({"responses   true false", "no content  true", "clone ",
                        "clone keeps false", "moved true sent",
                        "again TypeError", "replaced false other sent",
                        "pulled body p0p1p2", "clone first q0q1 q0q1 true true",
                        "refused TypeError false"}));
}

}  // namespace
}  // namespace engine
