// SPDX-License-Identifier: MIT
// The page's script: documents come in through the drop zone or the file input, each is
// converted in the WebAssembly module (page_conversion.cpp) and listed with its state and a
// button for every format that saves it; the last one converted is shown in a sandboxed frame,
// named above it, the same HTML page the tool writes with its own script running as in a
// browser's tab, and its plain text is kept in the element marked data-output="text". The
// status line counts the documents read and refused. Nothing is fetched or sent: the documents'
// bytes stay in this page.
//
// This runs before the module's own code (--pre-js), so that the module finds the page's
// handlers on the Module object.

(function () {
  'use strict';

  // The formats of the download buttons, as the module's table has them (output_formats.h): the
  // converter's name, the button's words, the file's extension and type. Asked for once the
  // module is ready; no button is made before that.
  let FORMATS = [];

  const decoder = new TextDecoder('utf-8');
  let ready = false;
  let broken = '';
  const waiting = [];   // documents that came before the module was ready, in order
  let working = Promise.resolve();

  function element(id) { return document.getElementById(id); }
  function setStatus(text) { element('status').textContent = text; }

  function counted(count, one, many) { return count + ' ' + (count === 1 ? one : many); }

  // "2 documents read, 1 refused", and how many are still being read.
  function countDocuments() {
    const states = Array.from(element('documents').children, (item) => item.dataset.state);
    const read = states.filter((state) => state === 'done').length;
    const refused = states.filter((state) => state === 'failed').length;
    const reading = states.length - read - refused;
    let text = counted(read, 'document', 'documents') + ' read' + (refused ? ', ' + refused + ' refused' : '');
    if (reading) text += '; reading ' + reading + ' more\u2026';
    setStatus(text);
  }

  // The frame shows the page as a browser's tab would, its own script on (it lays out the tab
  // stops and their leaders and scales the page to a narrow screen), yet it may load nothing and
  // reach nothing: the frame's sandbox gives it an origin of its own (no allow-same-origin), so
  // it cannot touch this page, and the policy put in its head forbids every fetch; pictures are
  // data: URLs. The converter escapes the document's text, so the only scripts are the page's
  // own and the print listener added here, through which this page's Print button prints it
  // (a page of another origin cannot call the frame's print()).
  const FRAME_POLICY = '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; img-src data:; ' +
    'style-src \'unsafe-inline\'; script-src \'unsafe-inline\'">';
  const PRINT_LISTENER = '<script>addEventListener("message", (event) => {' +
    ' if (event.source === parent && event.data === "tarn:print") print(); });</script>';

  function framed(html) {
    const head = html.indexOf('<head>');
    const at = head < 0 ? 0 : head + '<head>'.length;
    return html.slice(0, at) + FRAME_POLICY + PRINT_LISTENER + html.slice(at);
  }

  // "letter.wps" -> "letter.docx"; a name without an extension keeps its name.
  function outputName(name, extension) {
    const dot = name.lastIndexOf('.');
    return (dot > 0 ? name.slice(0, dot) : name) + extension;
  }

  // The module's conversion, or the reason it cannot run at all.
  function convert(name, bytes, format) {
    if (broken) return {ok: false, problem: broken, reason: '', notes: []};
    try {
      return Module.convertDocument(name, bytes, format);
    } catch (error) {
      // The module stopped (it cannot go on after an abort): every later document would fail
      // the same way.
      broken = 'the converter stopped (' + String(error && error.message || error) + '); reload the page';
      return {ok: false, problem: broken, reason: '', notes: []};
    }
  }

  // The file goes out as a download made from bytes in this page: a data: URL, which no
  // browser fetches from anywhere.
  function download(bytes, fileName, type) {
    let binary = '';
    for (let at = 0; at < bytes.length; at += 0x8000)
      binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    const link = document.createElement('a');
    link.href = 'data:' + type + ';base64,' + btoa(binary);
    link.download = fileName;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  function show(item, html, text) {
    for (const other of element('documents').children) other.classList.toggle('current', other === item);
    element('viewer').hidden = false;
    element('shown').textContent = item.dataset.document;
    element('view').title = item.dataset.document;
    element('view').srcdoc = framed(html);
    document.querySelector('[data-output="text"]').textContent = text;
  }

  // Converts one document to text and to its page, lists it, shows it. Resolves once its page
  // is in the frame (or it failed), with the time from `started` (the drop or the choice).
  function convertAndShow(file, bytes, item, started) {
    const state = item.querySelector('.state');
    const converting = performance.now();
    const text = convert(file.name, bytes, 'text');
    const page = text.ok ? convert(file.name, bytes, 'html') : text;
    // What the module took, apart from reading the file and the browser's drawing of the page.
    item.dataset.conversionMilliseconds = (performance.now() - converting).toFixed(1);
    if (!page.ok) {
      item.dataset.state = 'failed';
      state.textContent = window.tarnRefusalSentence(page.reason, page.problem);
      state.dataset.output = 'problem';
      state.dataset.reason = page.reason;
      return Promise.resolve();
    }
    const plain = decoder.decode(text.output);
    const html = decoder.decode(page.output);
    for (const format of FORMATS) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = 'Save as ' + format.label;
      button.dataset.format = format.name;
      button.title = outputName(file.name, format.extension);
      button.addEventListener('click', () => {
        const result = format.name === 'text' ? text : format.name === 'html' ? page : convert(file.name, bytes, format.name);
        if (!result.ok) {
          state.textContent = file.name + ': ' + result.problem;
          return;
        }
        download(result.output, outputName(file.name, format.extension), format.type);
      });
      item.appendChild(button);
    }
    const view = document.createElement('button');
    view.type = 'button';
    view.textContent = 'Show';
    view.addEventListener('click', () => show(item, html, plain));
    item.appendChild(view);
    return new Promise((resolve) => {
      element('view').addEventListener('load', () => {
        // Kept for bench/web_page.py, out of sight: a person has no use for the time.
        item.dataset.milliseconds = (performance.now() - started).toFixed(1);
        item.dataset.state = 'done';
        state.textContent = page.notes.length ? 'read (' + page.notes.join('; ') + ')' : 'read';
        resolve();
      }, {once: true});
      show(item, html, plain);
    });
  }

  function addDocuments(files, started) {
    for (const file of files) {
      const item = document.createElement('li');
      item.dataset.state = 'converting';
      item.dataset.document = file.name;
      const name = document.createElement('span');
      name.className = 'name';
      name.textContent = file.name;
      const state = document.createElement('span');
      state.className = 'state';
      state.textContent = 'reading\u2026';
      item.append(name, state);
      element('documents').appendChild(item);
      countDocuments();
      const job = {file, item, started};
      if (ready) queue(job); else waiting.push(job);
    }
  }

  // One document after the other, each read and shown before the next starts, with the page
  // redrawn in between.
  function queue(job) {
    working = working.then(async () => {
      const bytes = new Uint8Array(await job.file.arrayBuffer());
      await convertAndShow(job.file, bytes, job.item, job.started);
    }).catch((error) => {
      job.item.dataset.state = 'failed';
      job.item.querySelector('.state').textContent = job.file.name + ': ' + String(error && error.message || error);
    }).then(countDocuments);
  }

  function start() {
    const drop = element('drop');
    const input = element('files');
    input.addEventListener('change', () => {
      addDocuments(Array.from(input.files), performance.now());
      input.value = '';
    });
    for (const name of ['dragenter', 'dragover'])
      drop.addEventListener(name, (event) => { event.preventDefault(); drop.classList.add('over'); });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (event) => {
      event.preventDefault();
      drop.classList.remove('over');
      addDocuments(Array.from(event.dataTransfer.files), performance.now());
    });
    // A document dropped beside the zone is not opened by the browser in place of the page.
    window.addEventListener('dragover', (event) => event.preventDefault());
    window.addEventListener('drop', (event) => event.preventDefault());
    element('print').addEventListener('click', () => element('view').contentWindow.postMessage('tarn:print', '*'));
  }

  Module['onRuntimeInitialized'] = function () {
    FORMATS = Module.outputFormats();
    ready = true;
    window.tarnReadyAt = performance.now();
    document.body.dataset.ready = 'true';
    if (waiting.length) countDocuments();
    else setStatus('Ready: drop documents or choose them. Nothing leaves this computer.');
    for (const job of waiting.splice(0)) queue(job);
  };
  Module['onAbort'] = function (what) {
    broken = 'the converter stopped (' + String(what) + '); reload the page';
    setStatus(broken);
  };
  Module['print'] = function () {};
  Module['printErr'] = function (text) { console.warn(text); };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
