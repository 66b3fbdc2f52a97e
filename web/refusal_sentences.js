// SPDX-License-Identifier: MIT
// What the page says of a file it cannot read, for a person with one document rather than for
// the tool's user with an archive: the tool's one-line reason names what it found (the streams a
// compound file holds, the first bytes of an unknown header), which tells a person less than the
// plain fact ("This is a Word document, not a Works one"). The sentence is chosen by the
// failure's code (host/failure_reasons.h), never by its words, so the tool's messages may change
// without changing the page's; a code without a sentence of the page's keeps the tool's reason,
// which already says what is wrong in words ("empty file", "compound file damaged: ...").
//
// Runs before the module's code (--pre-js), beside page.js, which calls it.

(function () {
  'use strict';

  // A compound file without a Works document stream: the tool's reason ends with the program's
  // kind of file when a stream tells it ("...: a Word document?)"), a guess the page states as
  // the fact it nearly always is.
  function notWorks(problem) {
    const kind = /: (an? [^:?()]+)\?\)$/.exec(problem);
    if (!kind) return 'This file was written by another program: it holds no Works document.';
    const what = kind[1];
    if (/\bWorks\b/.test(what)) return 'This is ' + what + ', not a Works word-processor document: tarn reads only those.';
    return 'This is ' + what + ', not a Works ' + (/ document$/.test(what) ? 'one.' : 'document.');
  }

  const SENTENCES = {
    'empty': () => 'This file is empty: it holds no document.',
    'not-compound': () => 'This is not a Works document: Works writes its documents as compound files, and this file is not one.',
    'no-works-stream': notWorks,
    'unknown-header': () => 'This is not a Works word-processor document: its document begins as no Works version writes one.',
    'works-spreadsheet': () => 'This is a Works spreadsheet, not a Works word-processor document.',
    'works-database': () => 'This is a Works database, not a Works word-processor document.',
    'publisher-file': () => 'This is a Publisher file, not a Works document.',
  };

  // The sentence for a failure given by its code and the tool's reason.
  window.tarnRefusalSentence = function (reason, problem) {
    const sentence = Object.prototype.hasOwnProperty.call(SENTENCES, reason) ? SENTENCES[reason] : null;
    return sentence ? sentence(problem) : problem;
  };
})();
