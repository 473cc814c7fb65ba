"""The PNG filter predictors (the PNG standard, section 9), shared by the icon
generator, which filters rows, and the build step that reads the icon back,
which undoes the filters. Pixels are 8-bit RGBA, so a pixel is 4 bytes."""


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def predict(kind, row, previous, i):
    """The predicted value of byte i of `row` for filter `kind` (0 to 4), from
    the reconstructed bytes to its left (`row`) and above (`previous`)."""
    a = row[i - 4] if i >= 4 else 0
    b = previous[i]
    c = previous[i - 4] if i >= 4 else 0
    if kind == 0:
        return 0
    if kind == 1:
        return a
    if kind == 2:
        return b
    if kind == 3:
        return (a + b) // 2
    if kind == 4:
        return paeth(a, b, c)
    raise ValueError("unknown PNG filter %d" % kind)
