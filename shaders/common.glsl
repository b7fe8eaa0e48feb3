
// Common header: shared constants and helpers for every effect body.
