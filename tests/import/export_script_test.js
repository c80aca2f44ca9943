// Runs the export script the module carries (printed by the fill helper named
// on the command line) against a small fake of Illustrator's scripting
// objects, and checks the file it writes.
//
//   node export_script_test.js FILL_HELPER EXPECTED.csv

'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const vm = require('node:vm');

const [fillHelper, expectedCsv] = process.argv.slice(2);
if (!fillHelper || !expectedCsv) {
    console.error('usage: node export_script_test.js FILL_HELPER EXPECTED.csv');
    process.exit(2);
}

// ---------------------------------------------------------------------------
// A fake of the scripting objects the script touches
// ---------------------------------------------------------------------------

const rgb = (red, green, blue) => ({ typename: 'RGBColor', red, green, blue });
const cmyk = (cyan, magenta, yellow, black) => ({ typename: 'CMYKColor', cyan, magenta, yellow, black });
const gray = (value) => ({ typename: 'GrayColor', gray: value });
const spot = (color, tint) => ({ typename: 'SpotColor', spot: { color }, tint });
const noColor = { typename: 'NoColor' };

// Enumeration values print like Illustrator's ("BlendModes.SCREEN").
const enumValue = (type, name) => ({ toString: () => `${type}.${name}` });
const blend = (name) => enumValue('BlendModes', name);
const cap = (name) => enumValue('StrokeCap', name);

function shape(fields) {
    return Object.assign({
        typename: 'PathItem', hidden: false, guides: false, clipping: false, closed: true,
        filled: false, fillColor: noColor, stroked: false, strokeColor: noColor, strokeWidth: 0,
        strokeCap: cap('BUTTENDCAP'), strokeMiterLimit: 4, opacity: 100,
        blendingMode: blend('NORMAL'), pathPoints: [],
    }, fields);
}

// A filled ellipse of size w x h centred on (x, y); only its bounds matter.
const dot = (x, y, w, h, fillColor, fields = {}) => shape(Object.assign({
    geometricBounds: [x - w / 2, y + h / 2, x + w / 2, y - h / 2], filled: true, fillColor,
}, fields));

const corner = (x, y) => ({ anchor: [x, y], leftDirection: [x, y], rightDirection: [x, y] });

function boundsOf(points) {
    const xs = points.map((p) => p.anchor[0]);
    const ys = points.map((p) => p.anchor[1]);
    return [Math.min(...xs), Math.max(...ys), Math.max(...xs), Math.min(...ys)];
}

// A stroked path through the given corner points.
const stroke = (points, width, strokeColor, fields = {}) => shape(Object.assign({
    closed: false, pathPoints: points, geometricBounds: boundsOf(points), stroked: true,
    strokeColor, strokeWidth: width,
}, fields));

// A circle of radius r drawn as Illustrator does, with four Bezier pieces.
function circlePoints(cx, cy, r) {
    const k = 0.5522847498 * r;
    return [
        { anchor: [cx + r, cy], leftDirection: [cx + r, cy - k], rightDirection: [cx + r, cy + k] },
        { anchor: [cx, cy + r], leftDirection: [cx + k, cy + r], rightDirection: [cx - k, cy + r] },
        { anchor: [cx - r, cy], leftDirection: [cx - r, cy + k], rightDirection: [cx - r, cy - k] },
        { anchor: [cx, cy - r], leftDirection: [cx - k, cy - r], rightDirection: [cx + k, cy - r] },
    ];
}

const group = (pageItems, fields = {}) => Object.assign({
    typename: 'GroupItem', hidden: false, clipped: false, clipping: false, opacity: 100,
    blendingMode: blend('NORMAL'), pageItems,
}, fields);

function compound(pathItems) {
    const all = pathItems.map((p) => p.geometricBounds);
    return {
        typename: 'CompoundPathItem', hidden: false, clipping: false, opacity: 100,
        blendingMode: blend('NORMAL'), pathItems,
        geometricBounds: [Math.min(...all.map((b) => b[0])), Math.max(...all.map((b) => b[1])),
                          Math.max(...all.map((b) => b[2])), Math.min(...all.map((b) => b[3]))],
    };
}

function documentWith(selection, artboardRect = [0, 600, 800, 0]) {
    const artboards = [{ artboardRect }];
    artboards.getActiveArtboardIndex = () => 0;
    return { selection, artboards };
}

// Runs the script for `app`, writing to `exportPath`; returns the files
// written, keyed by the path the script opened.
function runScript(app, exportPath = '/tmp/virel test/export.csv') {
    const script = childProcess.execFileSync(fillHelper, [exportPath], { encoding: 'utf8' });
    const files = {};
    class File {
        constructor(path) { this.path = path; this.text = ''; }
        open(mode) { assert.equal(mode, 'w'); return true; }
        write(text) { this.text += text; }
        close() {
            assert.equal(this.encoding, 'UTF-8');
            files[this.path] = this.text;
        }
    }
    vm.runInContext(script, vm.createContext({ app, File }));
    return files;
}

const exportOf = (selection) => {
    const files = runScript({ documents: { length: 1 }, activeDocument: documentWith(selection) });
    return files['/tmp/virel test/export.csv'];
};

// The G row's first polygon as [x, y] pairs.
function firstPolygon(csv) {
    const row = csv.split('\n').find((line) => line.startsWith('G,'));
    const fields = row.split(',');
    const numbers = fields.slice(7).join(',').split('|')[0].trim().split(/ +/).map(Number);
    const points = [];
    for (let i = 0; i + 1 < numbers.length; i += 2) points.push([numbers[i], numbers[i + 1]]);
    return { fields, points };
}

function shoelaceArea(points) {
    let twice = 0;
    for (let i = 0; i < points.length; i++) {
        const [x0, y0] = points[i];
        const [x1, y1] = points[(i + 1) % points.length];
        twice += x0 * y1 - y0 * x1;
    }
    return Math.abs(twice) / 2;
}

// ---------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------

test('a scripted selection gives exactly the rows the reader expects', () => {
    const clipRect = shape({ geometricBounds: [0, 50, 40, 10], clipping: true });
    const selection = [
        dot(10, 20, 2, 2, rgb(255, 0, 0)),
        dot(12.5, 20, 3, 2.5, cmyk(20, 40, 60, 10)),
        dot(15, 20, 2, 2, gray(25)),
        dot(17.5, 20, 2, 2, spot(rgb(0, 128, 255), 50)),
        group([
            dot(20, 22, 2, 2, rgb(0, 255, 0), { opacity: 80 }),
            group([dot(22, 22, 2, 2, rgb(0, 0, 255), { blendingMode: blend('MULTIPLY') })]),
        ], { opacity: 50, blendingMode: blend('SCREEN') }),
        compound([dot(30, 30, 4, 4, rgb(10, 20, 30)), dot(30, 30, 2, 2, rgb(10, 20, 30))]),
        stroke([corner(0, 0), corner(100, 0)], 2, rgb(255, 255, 255)),
        group([
            clipRect,
            stroke([corner(-10, 30), corner(60, 30)], 4, rgb(255, 200, 0),
                   { strokeCap: cap('PROJECTINGENDCAP'), blendingMode: blend('LIGHTEN') }),
            dot(100, 100, 2, 2, rgb(1, 2, 3)),
            dot(20, 20, 2, 2, rgb(4, 5, 6)),
        ], { clipped: true }),
        dot(300, 300, 200, 100, rgb(9, 9, 9)),
        { typename: 'TextFrame', hidden: false, opacity: 100 },
        dot(5, 5, 2, 2, rgb(7, 7, 7), { hidden: true }),
    ];
    const expected = fs.readFileSync(expectedCsv, 'utf8');
    assert.equal(exportOf(selection), expected);
});

test('failures write a file that starts with ERROR,', () => {
    const cases = [
        { name: 'no document', app: { documents: { length: 0 } },
          text: 'ERROR,No document is open in Illustrator.' },
        { name: 'empty selection', app: { documents: { length: 1 }, activeDocument: documentWith([]) },
          text: 'ERROR,Nothing is selected in Illustrator.' },
        { name: 'text selection',
          app: { documents: { length: 1 },
                 activeDocument: documentWith({ typename: 'TextRange', length: 12 }) },
          text: 'ERROR,Nothing is selected in Illustrator.' },
        { name: 'nothing usable',
          app: { documents: { length: 1 },
                 activeDocument: documentWith([{ typename: 'TextFrame' }, dot(0, 0, 300, 300, rgb(1, 1, 1))]) },
          text: 'ERROR,The selection holds no dots or stroked paths.' },
        { name: 'script error',
          app: { documents: { length: 1 },
                 get activeDocument() { throw new Error('the document went away'); } },
          text: 'ERROR,The Illustrator export script failed: the document went away' },
    ];
    for (const c of cases) {
        const written = runScript(c.app)['/tmp/virel test/export.csv'];
        assert.ok(written.startsWith(c.text), `${c.name}: ${written}`);
        assert.ok(!written.includes('\nINFO,'), c.name);
    }
});

test('the export path reaches File exactly, whatever it holds', () => {
    const paths = [
        'C:/Users/Ana "Quote"/AppData/Local/Temp/virel_export_12.csv',
        'C:\\Users\\back\\slash\\virel_export_12.csv',
        '/tmp/Jürgen/日本語/virel_export_12.csv',
        '/tmp/emoji 🎨/line\u2028separator/virel_export_12.csv',
        "/tmp/it's; alert(1); //'/virel_export_12.csv",
        '/tmp/tab\there/virel_export_12.csv',
    ];
    for (const path of paths) {
        const files = runScript({ documents: { length: 0 } }, path);
        assert.deepEqual(Object.keys(files), [path]);
    }
});

test('a closed stroke is outlined as a ring filled non-zero', () => {
    const csv = exportOf([stroke(circlePoints(0, 0, 50), 4, rgb(255, 255, 255), { closed: true })]);
    const { fields, points } = firstPolygon(csv);
    assert.match(fields[5], /;NZ$/);
    assert.equal(fields[6], '-');
    for (const [x, y] of points) {
        const r = Math.hypot(x, y);
        assert.ok(Math.abs(r - 52) < 0.1 || Math.abs(r - 48) < 0.1, `radius ${r}`);
    }
    // The keyhole's area is the ring's, so its width estimate is the stroke's.
    const ring = Math.PI * (52 * 52 - 48 * 48);
    assert.ok(Math.abs(shoelaceArea(points) - ring) / ring < 0.01);
});

test('stroke caps and joins follow the path', () => {
    const white = rgb(255, 255, 255);
    const cases = [
        { name: 'butt', item: stroke([corner(0, 0), corner(10, 0)], 2, white),
          polygon: [[0, 1], [10, 1], [10, -1], [0, -1]] },
        { name: 'projecting', item: stroke([corner(0, 0), corner(10, 0)], 2, white,
                                           { strokeCap: cap('PROJECTINGENDCAP') }),
          polygon: [[0, 1], [10, 1], [11, 1], [11, -1], [10, -1], [0, -1], [-1, -1], [-1, 1]] },
        { name: 'miter', item: stroke([corner(0, 0), corner(10, 0), corner(10, 10)], 2, white),
          polygon: [[0, 1], [9, 1], [9, 10], [11, 10], [11, -1], [0, -1]] },
    ];
    for (const c of cases) {
        assert.deepEqual(firstPolygon(exportOf([c.item])).points, c.polygon, c.name);
    }
    const round = firstPolygon(exportOf([stroke([corner(0, 0), corner(10, 0)], 2, white,
                                                { strokeCap: cap('ROUNDENDCAP') })])).points;
    const beyond = round.filter(([x]) => x > 10);
    assert.ok(beyond.length > 3);
    for (const [x, y] of beyond) assert.ok(Math.abs(Math.hypot(x - 10, y) - 1) < 1e-3);
});
