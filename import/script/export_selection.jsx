// Virel export script, run by Illustrator when the user presses
// "Import Selection". It writes the current selection into a comma-separated
// export file that the effect reads back:
//
//   cx,cy,w,h,r,g,b,opacity,blend,lineId,order     header
//   x,y,w,h,r,g,b,opacity,blend,-1,0               one row per dot
//   G,r,g,b,opacity,blend[;NZ],clip,x y x y ...|... one row per stroked path
//   A,left,top,right,bottom                        the active artboard
//   INFO,summary                                   last line
//
// or a file that starts with "ERROR," and the message for the user.
// Coordinates are document points with y up; colours 0..255; opacity 0..100.
// Small closed shapes become dots; stroked paths are outlined here into
// polygons (a ribbon for an open path, a keyhole ring for a closed one) that
// are filled with the non-zero rule. Written for ExtendScript (ECMAScript 3).

(function () {
    var outPath = "__OUT__";

    // Closed shapes up to this size (points, either side) are dots; larger
    // filled shapes are neither dots nor strokes and are skipped.
    var MAX_DOT_SIZE = 40;
    // Largest distance (points) between a flattened curve and the true
    // Bezier segment when stroked paths are turned into polygons.
    var FLATTEN_TOLERANCE = 0.05;
    // Segments per curve piece are capped so one wild control point cannot
    // blow up the file.
    var MAX_CURVE_STEPS = 64;
    // Points on a round cap.
    var ROUND_CAP_STEPS = 8;
    // Illustrator's default miter limit, used when a path reports none.
    var DEFAULT_MITER_LIMIT = 4;

    var counts = { dots: 0, paths: 0, skipped: 0 };

    // ---------------------------------------------------------------------
    // Text of the file
    // ---------------------------------------------------------------------

    function num(value) {
        var rounded = Math.round(value * 10000) / 10000;
        if (rounded === 0) {
            return "0";
        }
        return String(rounded);
    }

    function isFiniteNumber(value) {
        return typeof value === "number" && isFinite(value);
    }

    // A blend mode name safe for one comma-separated field.
    function blendName(mode) {
        var name = String(mode);
        return name.replace(/[,\r\n|]/g, " ");
    }

    function isNormalBlend(mode) {
        return mode === undefined || mode === null || String(mode) === "BlendModes.NORMAL";
    }

    function writeFile(text) {
        var file = new File(outPath);
        file.encoding = "UTF-8";
        file.lineFeed = "Unix";
        if (!file.open("w")) {
            return;
        }
        file.write(text);
        file.close();
    }

    // ---------------------------------------------------------------------
    // Colours
    // ---------------------------------------------------------------------

    function clamp255(value) {
        return value < 0 ? 0 : value > 255 ? 255 : value;
    }

    // CIE L*a*b* (D50, Illustrator's reference white) to sRGB.
    function labToRgb(l, a, b) {
        var fy = (l + 16) / 116;
        var fx = fy + a / 500;
        var fz = fy - b / 200;
        function inv(t) {
            return t > 6 / 29 ? t * t * t : 3 * (6 / 29) * (6 / 29) * (t - 4 / 29);
        }
        var x = 0.9642 * inv(fx);
        var y = inv(fy);
        var z = 0.8251 * inv(fz);
        // D50 XYZ straight to linear sRGB (Bradford-adapted matrix).
        var lin = [
            3.1339 * x - 1.6169 * y - 0.4906 * z,
            -0.9788 * x + 1.9161 * y + 0.0335 * z,
            0.0719 * x - 0.2290 * y + 1.4052 * z
        ];
        var out = [];
        for (var i = 0; i < 3; i++) {
            var c = lin[i] <= 0 ? 0 : lin[i];
            c = c <= 0.0031308 ? 12.92 * c : 1.055 * Math.pow(c, 1 / 2.4) - 0.055;
            out.push(clamp255(c * 255));
        }
        return out;
    }

    // The colour as [red, green, blue] in 0..255, or null for no colour.
    function toRgb(color) {
        if (!color) {
            return null;
        }
        switch (color.typename) {
        case "RGBColor":
            return [clamp255(color.red), clamp255(color.green), clamp255(color.blue)];
        case "CMYKColor":
            var k = 1 - color.black / 100;
            return [
                clamp255(255 * (1 - color.cyan / 100) * k),
                clamp255(255 * (1 - color.magenta / 100) * k),
                clamp255(255 * (1 - color.yellow / 100) * k)
            ];
        case "GrayColor":
            var v = clamp255(255 * (1 - color.gray / 100));
            return [v, v, v];
        case "LabColor":
            return labToRgb(color.l, color.a, color.b);
        case "SpotColor":
            var base = toRgb(color.spot ? color.spot.color : null);
            if (!base) {
                return null;
            }
            var tint = (color.tint === undefined ? 100 : color.tint) / 100;
            return [
                255 - (255 - base[0]) * tint,
                255 - (255 - base[1]) * tint,
                255 - (255 - base[2]) * tint
            ];
        case "GradientColor":
            // The average of the stops stands for the whole gradient.
            var stops = color.gradient ? color.gradient.gradientStops : null;
            if (!stops || stops.length === 0) {
                return null;
            }
            var sum = [0, 0, 0];
            var used = 0;
            for (var s = 0; s < stops.length; s++) {
                var stop = toRgb(stops[s].color);
                if (stop) {
                    sum[0] += stop[0];
                    sum[1] += stop[1];
                    sum[2] += stop[2];
                    used++;
                }
            }
            return used === 0 ? null : [sum[0] / used, sum[1] / used, sum[2] / used];
        case "NoColor":
            return null;
        default:
            // Patterns and anything newer: a neutral grey keeps the shape.
            return [128, 128, 128];
        }
    }

    // ---------------------------------------------------------------------
    // Stroke outlines
    // ---------------------------------------------------------------------

    function pointOf(pair) {
        return { x: pair[0], y: pair[1] };
    }

    // Whether control point p lies on the chord a..b (within the tolerance,
    // between its ends), so that it does not bend the piece.
    function onChord(p, a, b) {
        var dx = b.x - a.x, dy = b.y - a.y;
        var lengthSquared = dx * dx + dy * dy;
        if (lengthSquared === 0) {
            return p.x === a.x && p.y === a.y;
        }
        var t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared;
        var off = Math.abs((p.x - a.x) * dy - (p.y - a.y) * dx) / Math.sqrt(lengthSquared);
        return t >= 0 && t <= 1 && off <= FLATTEN_TOLERANCE;
    }

    // Appends the Bezier piece p0..p3 to `out` without its first point. A
    // piece whose handles lie on its chord is a straight line: one step.
    function flattenPiece(p0, p1, p2, p3, out) {
        if (onChord(p1, p0, p3) && onChord(p2, p0, p3)) {
            out.push({ x: p3.x, y: p3.y });
            return;
        }
        var ddx = Math.max(Math.abs(p0.x - 2 * p1.x + p2.x), Math.abs(p1.x - 2 * p2.x + p3.x));
        var ddy = Math.max(Math.abs(p0.y - 2 * p1.y + p2.y), Math.abs(p1.y - 2 * p2.y + p3.y));
        var bend = Math.sqrt(ddx * ddx + ddy * ddy);
        var steps = Math.ceil(Math.sqrt(0.75 * bend / FLATTEN_TOLERANCE));
        steps = Math.max(1, Math.min(MAX_CURVE_STEPS, steps));
        for (var i = 1; i <= steps; i++) {
            var t = i / steps;
            var u = 1 - t;
            var a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            out.push({
                x: a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                y: a * p0.y + b * p1.y + c * p2.y + d * p3.y
            });
        }
    }

    // The path's centre line as points, repeated points removed; for a
    // closed path the last point is not a copy of the first.
    function centreLine(pathPoints, closed) {
        var n = pathPoints.length;
        var line = [];
        if (n === 0) {
            return line;
        }
        line.push(pointOf(pathPoints[0].anchor));
        var pieces = closed ? n : n - 1;
        for (var i = 0; i < pieces; i++) {
            var from = pathPoints[i];
            var to = pathPoints[(i + 1) % n];
            flattenPiece(pointOf(from.anchor), pointOf(from.rightDirection),
                         pointOf(to.leftDirection), pointOf(to.anchor), line);
        }
        var clean = [];
        for (var k = 0; k < line.length; k++) {
            var last = clean[clean.length - 1];
            if (!last || Math.abs(last.x - line[k].x) > 1e-9 || Math.abs(last.y - line[k].y) > 1e-9) {
                clean.push(line[k]);
            }
        }
        if (closed && clean.length > 1) {
            var first = clean[0], end = clean[clean.length - 1];
            if (Math.abs(first.x - end.x) <= 1e-9 && Math.abs(first.y - end.y) <= 1e-9) {
                clean.pop();
            }
        }
        return clean;
    }

    function unitNormal(a, b) {
        var dx = b.x - a.x, dy = b.y - a.y;
        var len = Math.sqrt(dx * dx + dy * dy);
        return { x: -dy / len, y: dx / len };
    }

    // Offset points on one side (side +1 left, -1 right) of the polyline at
    // half width h, with miter joins that fall back to bevels past the limit.
    function offsetSide(line, closed, h, side, miterLimit) {
        var n = line.length;
        var out = [];
        for (var i = 0; i < n; i++) {
            var hasPrev = closed || i > 0;
            var hasNext = closed || i < n - 1;
            var prev = line[(i - 1 + n) % n], here = line[i], next = line[(i + 1) % n];
            var n1 = hasPrev ? unitNormal(prev, here) : null;
            var n2 = hasNext ? unitNormal(here, next) : null;
            if (!n1) {
                n1 = n2;
            }
            if (!n2) {
                n2 = n1;
            }
            var mx = n1.x + n2.x, my = n1.y + n2.y;
            var dot = (mx * n1.x + my * n1.y);
            var miterLength = dot > 1e-9 ? 2 / Math.sqrt(mx * mx + my * my) : Infinity;
            if (miterLength <= miterLimit) {
                var scale = h * side / dot;
                out.push({ x: here.x + mx * scale, y: here.y + my * scale });
            } else {
                out.push({ x: here.x + n1.x * h * side, y: here.y + n1.y * h * side });
                out.push({ x: here.x + n2.x * h * side, y: here.y + n2.y * h * side });
            }
        }
        return out;
    }

    // Points of the cap at `end` of the open line: the side points are
    // already there; round caps add an arc, projecting caps push out by h.
    function capPoints(tip, from, h, cap, fromSide) {
        var dx = tip.x - from.x, dy = tip.y - from.y;
        var len = Math.sqrt(dx * dx + dy * dy);
        var ux = dx / len, uy = dy / len;      // outwards along the line
        var nx = -uy * fromSide, ny = ux * fromSide;  // towards the side we start on
        var out = [];
        if (cap === "StrokeCap.ROUNDENDCAP") {
            for (var i = 1; i < ROUND_CAP_STEPS; i++) {
                var angle = Math.PI * i / ROUND_CAP_STEPS;
                var c = Math.cos(angle), s = Math.sin(angle);
                out.push({ x: tip.x + h * (nx * c + ux * s), y: tip.y + h * (ny * c + uy * s) });
            }
        } else if (cap === "StrokeCap.PROJECTINGENDCAP") {
            out.push({ x: tip.x + h * (nx + ux), y: tip.y + h * (ny + uy) });
            out.push({ x: tip.x + h * (-nx + ux), y: tip.y + h * (-ny + uy) });
        }
        return out;
    }

    // The outline of one stroked subpath as one polygon, or null.
    function strokeOutline(pathItem) {
        var closed = !!pathItem.closed;
        var line = centreLine(pathItem.pathPoints, closed);
        var h = pathItem.strokeWidth / 2;
        if (line.length < 2 || !(h > 0)) {
            return null;
        }
        if (closed && line.length < 3) {
            closed = false;
        }
        var limit = pathItem.strokeMiterLimit > 0 ? pathItem.strokeMiterLimit : DEFAULT_MITER_LIMIT;
        var left = offsetSide(line, closed, h, 1, limit);
        var right = offsetSide(line, closed, h, -1, limit);
        var polygon = left.slice(0);
        if (closed) {
            // Keyhole: round the left ring, cross to the right ring and run it
            // backwards, so the centre is a hole under the non-zero rule.
            polygon.push(left[0]);
            polygon.push(right[0]);
            for (var r = right.length - 1; r >= 0; r--) {
                polygon.push(right[r]);
            }
        } else {
            var cap = String(pathItem.strokeCap);
            var endCap = capPoints(line[line.length - 1], line[line.length - 2], h, cap, 1);
            var startCap = capPoints(line[0], line[1], h, cap, 1);
            polygon = polygon.concat(endCap);
            for (var k = right.length - 1; k >= 0; k--) {
                polygon.push(right[k]);
            }
            polygon = polygon.concat(startCap);
        }
        return polygon;
    }

    function polygonText(polygon) {
        var parts = [];
        for (var i = 0; i < polygon.length; i++) {
            parts.push(num(polygon[i].x) + " " + num(polygon[i].y));
        }
        return parts.join(" ");
    }

    // ---------------------------------------------------------------------
    // Walking the selection
    // ---------------------------------------------------------------------

    // Bounds are [left, top, right, bottom] with top > bottom.
    function intersectClip(clip, bounds) {
        var next = { minX: bounds[0], minY: bounds[3], maxX: bounds[2], maxY: bounds[1] };
        if (!clip) {
            return next;
        }
        return {
            minX: Math.max(clip.minX, next.minX), minY: Math.max(clip.minY, next.minY),
            maxX: Math.min(clip.maxX, next.maxX), maxY: Math.min(clip.maxY, next.maxY)
        };
    }

    function clipText(clip) {
        if (!clip) {
            return "-";
        }
        return num(clip.minX) + " " + num(clip.minY) + " " + num(clip.maxX) + " " + num(clip.maxY);
    }

    function insideClip(clip, x, y) {
        return !clip || (x >= clip.minX && x <= clip.maxX && y >= clip.minY && y <= clip.maxY);
    }

    // What an item inherits from the groups around it.
    function childContext(context, item) {
        var opacity = isFiniteNumber(item.opacity) ? item.opacity : 100;
        return {
            opacity: context.opacity * opacity / 100,
            blend: isNormalBlend(item.blendingMode) ? context.blend : item.blendingMode,
            clip: context.clip
        };
    }

    // The first path of a shape: the item itself or a compound's first part.
    function paintSource(item) {
        if (item.typename === "CompoundPathItem") {
            return item.pathItems.length > 0 ? item.pathItems[0] : null;
        }
        return item;
    }

    function writeDot(rows, item, context) {
        var bounds = item.geometricBounds;
        var source = paintSource(item);
        if (!source || !bounds) {
            return false;
        }
        var color = source.filled ? toRgb(source.fillColor) : null;
        if (!color && source.stroked) {
            color = toRgb(source.strokeColor);
        }
        if (!color) {
            return false;
        }
        var w = bounds[2] - bounds[0];
        var h = bounds[1] - bounds[3];
        if (!(w > 0 && h > 0) || w > MAX_DOT_SIZE || h > MAX_DOT_SIZE) {
            return false;
        }
        var x = (bounds[0] + bounds[2]) / 2;
        var y = (bounds[1] + bounds[3]) / 2;
        if (!insideClip(context.clip, x, y)) {
            return true;  // clipped away: nothing to show, nothing to report
        }
        rows.push([num(x), num(y), num(w), num(h), num(color[0]), num(color[1]), num(color[2]),
                   num(context.opacity), blendName(context.blend), "-1", "0"].join(","));
        counts.dots++;
        return true;
    }

    function writeStroke(rows, item, context) {
        var parts = item.typename === "CompoundPathItem" ? item.pathItems : [item];
        var source = paintSource(item);
        if (!source || !source.stroked) {
            return false;
        }
        var color = toRgb(source.strokeColor);
        if (!color) {
            return false;
        }
        var polygons = [];
        for (var i = 0; i < parts.length; i++) {
            var part = parts[i];
            var outline = strokeOutline({
                closed: part.closed, pathPoints: part.pathPoints,
                strokeWidth: source.strokeWidth, strokeMiterLimit: source.strokeMiterLimit,
                strokeCap: source.strokeCap
            });
            if (outline && outline.length >= 3) {
                polygons.push(polygonText(outline));
            }
        }
        if (polygons.length === 0) {
            return false;
        }
        rows.push(["G", num(color[0]), num(color[1]), num(color[2]), num(context.opacity),
                   blendName(context.blend) + ";NZ", clipText(context.clip),
                   polygons.join("|")].join(","));
        counts.paths++;
        return true;
    }

    function isSmallShape(item) {
        var bounds = item.geometricBounds;
        if (!bounds) {
            return false;
        }
        return bounds[2] - bounds[0] <= MAX_DOT_SIZE && bounds[1] - bounds[3] <= MAX_DOT_SIZE;
    }

    function walkShape(rows, item, context) {
        var source = paintSource(item);
        var closed = item.typename === "CompoundPathItem" || (source && source.closed);
        if (source && closed && isSmallShape(item) && writeDot(rows, item, context)) {
            return;
        }
        if (source && source.stroked && source.strokeWidth > 0 && writeStroke(rows, item, context)) {
            return;
        }
        counts.skipped++;
    }

    function walkGroup(rows, group, context) {
        var items = group.pageItems;
        if (group.clipped) {
            for (var c = 0; c < items.length; c++) {
                if (items[c].clipping && items[c].geometricBounds) {
                    context = {
                        opacity: context.opacity, blend: context.blend,
                        clip: intersectClip(context.clip, items[c].geometricBounds)
                    };
                    break;
                }
            }
        }
        for (var i = 0; i < items.length; i++) {
            if (!items[i].clipping) {
                walkItem(rows, items[i], context);
            }
        }
    }

    function walkItem(rows, item, context) {
        if (!item) {
            return;
        }
        if (item.hidden || item.guides) {
            return;  // not part of the visible artwork
        }
        var inner = childContext(context, item);
        switch (item.typename) {
        case "GroupItem":
            walkGroup(rows, item, inner);
            break;
        case "PathItem":
        case "CompoundPathItem":
            walkShape(rows, item, inner);
            break;
        default:
            counts.skipped++;
        }
    }

    function artboardRow(doc) {
        var boards = doc.artboards;
        if (!boards || boards.length === 0) {
            return null;
        }
        var index = typeof boards.getActiveArtboardIndex === "function"
            ? boards.getActiveArtboardIndex() : 0;
        var rect = boards[index] ? boards[index].artboardRect : null;
        if (!rect) {
            return null;
        }
        return "A," + num(rect[0]) + "," + num(rect[1]) + "," + num(rect[2]) + "," + num(rect[3]);
    }

    function plural(count, one, many) {
        return count + " " + (count === 1 ? one : many);
    }

    function summary() {
        var text = plural(counts.dots, "dot", "dots") + ", " +
            plural(counts.paths, "stroked path", "stroked paths");
        if (counts.skipped > 0) {
            text += ", " + plural(counts.skipped, "item", "items") + " skipped";
        }
        return text;
    }

    function exportSelection() {
        if (!app.documents || app.documents.length === 0) {
            return "ERROR,No document is open in Illustrator. Open your artwork, select the dots or lines, then press Import again.";
        }
        var doc = app.activeDocument;
        var selection = doc.selection;
        // A text selection is a TextRange, not a list of items.
        if (!selection || selection.typename === "TextRange" ||
            typeof selection.length !== "number" || selection.length === 0) {
            return "ERROR,Nothing is selected in Illustrator. Select the dots or lines to import, then press Import again.";
        }
        var rows = ["cx,cy,w,h,r,g,b,opacity,blend,lineId,order"];
        var top = { opacity: 100, blend: "BlendModes.NORMAL", clip: null };
        for (var i = 0; i < selection.length; i++) {
            walkItem(rows, selection[i], top);
        }
        if (counts.dots === 0 && counts.paths === 0) {
            return "ERROR,The selection holds no dots or stroked paths. Select small filled shapes or stroked lines, then press Import again.";
        }
        var board = artboardRow(doc);
        if (board) {
            rows.push(board);
        }
        // The summary runs to the end of the file, so no line end follows it.
        rows.push("INFO," + summary());
        return rows.join("\n");
    }

    var text;
    try {
        text = exportSelection();
    } catch (error) {
        text = "ERROR,The Illustrator export script failed: " + String(error && error.message ? error.message : error);
    }
    writeFile(text);
})();
