// The depth map's other sources in the page: words drawn with the browser's fonts, and models read
// by three.js (Debian's libjs-three). The browser draws and reads; the module makes the depth
// maps with the program's own code (web_main.cpp, browser_import.cpp), as kaldrix-pcx and kaldrix
// make them on Linux.
'use strict';

// The depth map the words become, on the run's disk.
const wordsFile = 'WORDS.PCX';
// The smallest size a line is set at, as kaldrix-pcx depth --text has it: smaller letters do not
// show in a stereogram.
const minEmPixels = 12;
// Lines are measured at this size and scaled: the browser's text grows with its size.
const referencePixels = 100;

function fontAt(pixels) {
  return `bold ${pixels}px sans-serif`;
}

// The frame the module gives for the mode: {width, height, margin, bevel}; bevel null: its own.
function textFrame(mode, bevel) {
  const module = page.module;
  const frame = module._malloc(16);
  try {
    if (module.ccall('kaldrix_text_frame', 'number', ['string', 'number', 'number'],
                     [mode, bevel === null ? -1 : bevel, frame]) !== 0) return null;
    const [width, height, margin, used] = module.HEAPU32.subarray(frame >> 2, (frame >> 2) + 4);
    return { width, height, margin, bevel: used };
  } finally {
    module._free(frame);
  }
}

// Each line's ink box at the reference size, x from its origin, y up from its baseline.
function measureLines(context, lines) {
  context.font = fontAt(referencePixels);
  return lines.map((line) => {
    const m = context.measureText(line);
    const left = -m.actualBoundingBoxLeft;
    const right = m.actualBoundingBoxRight;
    const hasInk = line.trim() !== '' && right > left;
    return { line, hasInk, left, right, top: m.actualBoundingBoxAscent,
             bottom: -m.actualBoundingBoxDescent };
  });
}

// The block's height at `scales` and each line's baseline below its top: from the first line's
// ink to the last line's; a line without ink takes the font's line height.
function blockHeight(measured, font, scales, baselines) {
  let y = 0;
  measured.forEach((line, i) => {
    y += (i === 0 && line.hasInk ? line.top : font.ascent) * scales[i];
    if (baselines) baselines.push(y);
    const last = i + 1 === measured.length;
    y += (last && line.hasInk ? -line.bottom : font.descent) * scales[i];
  });
  return y;
}

function lineScales(measured, scale, width) {
  return measured.map((line) => {
    const inkWidth = line.hasInk ? line.right - line.left : 0;
    return inkWidth > 0 ? Math.min(scale, width / inkWidth) : scale;
  });
}

// The words laid out as kaldrix-pcx lays them out: all lines at one size, as large as the height
// allows, a line too wide made smaller; each line centred, and the block too. Whole pixels to
// the em. Throws an Error with the reason where they do not fit.
function layOutWords(context, lines, frame) {
  if (!lines.some((line) => line.trim() !== '')) throw new Error('the text is empty');
  const measured = measureLines(context, lines);
  const metrics = context.measureText(lines.join(''));
  const font = { ascent: metrics.fontBoundingBoxAscent, descent: metrics.fontBoundingBoxDescent };
  const width = frame.width - 2 * frame.margin;
  const height = frame.height - 2 * frame.margin;
  let low = 0;
  let high = height / referencePixels;
  for (let step = 0; step < 60; ++step) {
    const middle = (low + high) / 2;
    if (blockHeight(measured, font, lineScales(measured, middle, width)) <= height) low = middle;
    else high = middle;
  }
  const scales = lineScales(measured, low, width).map((scale, i) => {
    const em = Math.floor(scale * referencePixels + 1e-9);
    if (measured[i].hasInk && em < minEmPixels) {
      throw new Error(`the text is too long for ${frame.width}x${frame.height}: line ${i + 1} ` +
        `would be set at ${em} pixels to the em, and letters under ${minEmPixels} do not show`);
    }
    return em / referencePixels;
  });
  const baselines = [];
  const top = (frame.height - blockHeight(measured, font, scales, baselines)) / 2;
  return measured.map((line, i) => ({
    line: line.line,
    em: Math.round(scales[i] * referencePixels),
    x: (frame.width - (line.right - line.left) * scales[i]) / 2 - line.left * scales[i],
    y: top + baselines[i],
  }));
}

// Each pixel's ink, 0 to 255: the words drawn by the browser, white on nothing.
function drawInk(lines, frame) {
  const canvas = new OffscreenCanvas(frame.width, frame.height);
  const context = canvas.getContext('2d');
  const layout = layOutWords(context, lines, frame);
  context.fillStyle = '#fff';
  context.textBaseline = 'alphabetic';
  for (const set of layout) {
    context.font = fontAt(set.em);
    context.fillText(set.line, set.x, set.y);
  }
  const rgba = context.getImageData(0, 0, frame.width, frame.height).data;
  const ink = new Uint8Array(frame.width * frame.height);
  for (let i = 0; i < ink.length; ++i) ink[i] = rgba[4 * i + 3];
  return ink;
}

// The words' depth map for the mode chosen, as the PCX bytes kaldrix-pcx depth --text writes;
// null after telling why not.
function wordsDepth(words) {
  const frame = textFrame($('mode').value, words.bevel);
  if (!frame) return null;
  let ink;
  try {
    ink = drawInk(words.lines, frame);
  } catch (error) {
    $('status').textContent = `The words cannot be set: ${error.message}.`;
    return null;
  }
  const module = page.module;
  const at = module._malloc(ink.length);
  const path = `${convertedDirectory}/${wordsFile}`;
  try {
    module.HEAPU8.set(ink, at);
    if (module.ccall('kaldrix_text_depth', 'number',
                     ['number', 'number', 'string', 'number', 'string'],
                     [at, ink.length, $('mode').value, frame.bevel, path]) !== 0) return null;
  } finally {
    module._free(at);
  }
  const bytes = module.FS.readFile(path);
  module.FS.unlink(path);
  return bytes;
}

function chooseWords() {
  const lines = $('depth-text').value.replace(/\r/g, '').split('\n');
  const bevelText = $('text-bevel').value.trim();
  const words = { lines, bevel: bevelText === '' ? null : Number(bevelText) };
  page.depth = {
    name: wordsFile,
    bytes: null,
    prepare: () => wordsDepth(words),
    // The converter's command that makes the same depth map from the same words (its own font).
    command: () => ['kaldrix-pcx', 'depth', ...lines.flatMap((line) => ['--text', line]),
                    '--mode', $('mode').value,
                    ...(words.bevel === null ? [] : ['--bevel', String(words.bevel)]), wordsFile],
  };
  $('depth-name').textContent = `${wordsFile}: the words`;
  showCommandLine();
}

// --- Models ----------------------------------------------------------------------------------

const modelLoaders = {
  stl: (bytes) => new THREE.STLLoader().parse(bytes.buffer.slice(bytes.byteOffset,
                                                              bytes.byteOffset + bytes.length)),
  obj: (bytes) => new THREE.OBJLoader().parse(new TextDecoder().decode(bytes)),
  gltf: gltfScene,
  glb: gltfScene,
};
const otherModels = { ply: 'PLY', off: 'OFF', '3ds': '3DS', dae: 'COLLADA', fbx: 'FBX' };

// A glTF's scene; a model is its own bytes, so buffers and pictures in other files are not
// fetched.
function gltfScene(bytes) {
  const manager = new THREE.LoadingManager();
  manager.setURLModifier((url) => (/^data:/.test(url) ? url : 'data:,'));
  const data = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
  return new Promise((resolve, reject) => {
    new THREE.GLTFLoader(manager).parse(data, '', (gltf) => resolve(gltf.scene),
                                        (error) => reject(error));
  });
}

function extensionOf(name) {
  const match = /\.([^./\\]+)$/.exec(name);
  return match ? match[1].toLowerCase() : '';
}

// The meshes of the scene with their triangles' corners, counted before anything is copied.
function sceneMeshes(root, most) {
  root.updateMatrixWorld(true);
  const meshes = [];
  let triangles = 0;
  let pointsAndLines = 0;
  root.traverse((object) => {
    if (object.isPoints || object.isLine) pointsAndLines += 1;
    if (!object.isMesh) return;
    if (object.drawMode !== undefined && object.drawMode !== THREE.TrianglesDrawMode) {
      throw new Error('triangle strips and fans are not read in the page');
    }
    let geometry = object.geometry;
    if (!geometry.isBufferGeometry) geometry = new THREE.BufferGeometry().fromGeometry(geometry);
    const position = geometry.attributes.position;
    if (!position) return;
    const index = geometry.index;
    const corners = index ? index.count : position.count;
    triangles += Math.floor(corners / 3);
    if (triangles > most) throw new Error(`more than ${most} triangles`);
    meshes.push({ matrix: object.matrixWorld, position, index, corners });
  });
  return { meshes, triangles, pointsAndLines };
}

// Every triangle of the scene in its own coordinates, nine numbers each.
function sceneCorners(root, most) {
  const { meshes, triangles, pointsAndLines } = sceneMeshes(root, most);
  const corners = new Float64Array(9 * triangles);
  const v = new THREE.Vector3();
  let at = 0;
  for (const { matrix, position, index, corners: count } of meshes) {
    // Corners beyond the last whole triangle are left, as they make none.
    for (let i = 0; i < count - (count % 3); ++i) {
      v.fromBufferAttribute(position, index ? index.getX(i) : i).applyMatrix4(matrix);
      corners[at++] = v.x;
      corners[at++] = v.y;
      corners[at++] = v.z;
    }
  }
  return { corners, pointsAndLines };
}

window.kaldrixHost.modelTriangles = async (bytes, name, most) => {
  const extension = extensionOf(name);
  if (extension in otherModels) {
    throw new Error(`${otherModels[extension]} models are not read in the page: ` +
                    'give it as glTF, GLB, OBJ or STL');
  }
  const load = modelLoaders[extension];
  if (!load || typeof THREE === 'undefined') throw new Error('the page reads no such model');
  let loaded;
  try {
    loaded = await load(bytes);
  } catch (error) {
    throw new Error(`not a model that can be read: ${error.message || error}`);
  }
  if (loaded.isBufferGeometry) loaded = new THREE.Mesh(loaded);
  return sceneCorners(loaded, most);
};

function wireSources() {
  $('depth-text-use').addEventListener('click', chooseWords);
}
