#pragma once

// Small 2D and 3D vectors in doubles, for line geometry and lighting.
// Plain records with free functions; lengths use sqrt of the sum of squares
// (not hypot) so that every caller rounds the same way.

#include <cmath>

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }

inline double length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
inline double length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// normalizeOr()
//
// Returns `v` divided by its length, or `fallback` when the length is not
// above `minLength` (NaN lengths also give the fallback).
inline Vec2 normalizeOr(Vec2 v, double minLength, Vec2 fallback) {
    const double len = length(v);
    if (!(len > minLength)) return fallback;
    return {v.x / len, v.y / len};
}

inline Vec3 normalizeOr(Vec3 v, double minLength, Vec3 fallback) {
    const double len = length(v);
    if (!(len > minLength)) return fallback;
    return {v.x / len, v.y / len, v.z / len};
}
