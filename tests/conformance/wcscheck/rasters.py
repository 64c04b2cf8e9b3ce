"""Reading returned images with GDAL, and comparing them with grids and with other images."""
import itertools
import os
import tempfile
import uuid
from dataclasses import dataclass

import numpy
from osgeo import gdal, osr

from .outcome import Fail

gdal.UseExceptions()
_names = itertools.count()


@dataclass
class Image:
    cols: int
    rows: int
    bands: int
    gt: tuple
    epsg: int
    nodata: list
    datatype: str
    driver: str
    pixels: object          # numpy array (bands, rows, cols)
    palette: list = None    # RGBA entries of the first band's colour table, if any

    def expanded(self):
        """The pixels with a colour table resolved to red, green and blue bands."""
        if not self.palette or self.pixels is None or self.pixels.shape[0] != 1:
            return self.pixels
        table = numpy.array([entry[:3] for entry in self.palette], dtype="uint8")
        index = numpy.clip(self.pixels[0].astype("int64"), 0, len(table) - 1)
        return numpy.moveaxis(table[index], -1, 0)


def read_image(data, what="image"):
    """Opens encoded image bytes with GDAL; a file GDAL cannot read ends the check as failed."""
    if not data:
        raise Fail(f"{what} is empty")
    path = f"/vsimem/wcscheck_{uuid.uuid4().hex}_{next(_names)}"
    gdal.FileFromMemBuffer(path, bytes(data))
    on_disk = None
    try:
        try:
            ds = gdal.Open(path)
        except RuntimeError as error:
            # Some drivers (netCDF, HDF4) read only real files.
            on_disk = tempfile.NamedTemporaryFile(prefix="wcscheck_", delete=False)
            on_disk.write(bytes(data))
            on_disk.close()
            try:
                ds = gdal.Open(on_disk.name)
            except RuntimeError:
                raise Fail(f"GDAL cannot open the {what} ({len(data)} bytes, starts "
                           f"{bytes(data[:16])!r}): {error}")
        if ds is None:
            raise Fail(f"GDAL cannot open the {what}")
        if ds.RasterCount == 0 and ds.GetMetadata("SUBDATASETS"):
            return _from_subdatasets(ds, data, what)
        try:
            pixels = ds.ReadAsArray()
        except RuntimeError as error:
            raise Fail(f"GDAL cannot read the pixels of the {what}: {error}")
        if pixels is not None and pixels.ndim == 2:
            pixels = pixels[numpy.newaxis, :, :]
        return Image(ds.RasterXSize, ds.RasterYSize, ds.RasterCount, ds.GetGeoTransform(True),
                     epsg_of(ds), [ds.GetRasterBand(i + 1).GetNoDataValue()
                                   for i in range(ds.RasterCount)],
                     gdal.GetDataTypeName(ds.GetRasterBand(1).DataType) if ds.RasterCount else "",
                     ds.GetDriver().ShortName, pixels, _palette(ds))
    finally:
        ds = None
        gdal.Unlink(path)
        if on_disk is not None:
            os.unlink(on_disk.name)


def _from_subdatasets(container, data, what):
    """A container of one variable per band (netCDF, HDF): its subdatasets stacked as bands."""
    with tempfile.TemporaryDirectory(prefix="wcscheck_") as folder:
        path = os.path.join(folder, "image")
        with open(path, "wb") as handle:
            handle.write(bytes(data))
        opened = gdal.Open(path)
        names = [v for k, v in sorted(opened.GetMetadata("SUBDATASETS").items(),
                                      key=lambda kv: _subdataset_number(kv[0]))
                 if k.endswith("_NAME")]
        images = []
        for name in names:
            try:
                sub = gdal.Open(name)
            except RuntimeError as error:
                raise Fail(f"GDAL cannot open {name} of the {what}: {error}")
            images.append((sub, sub.ReadAsArray()))
        if not images:
            raise Fail(f"the {what} holds no raster")
        first = images[0][0]
        pixels = numpy.stack([p if p.ndim == 2 else p[0] for _, p in images])
        image = Image(first.RasterXSize, first.RasterYSize, len(images),
                      first.GetGeoTransform(True), epsg_of(first),
                      [s.GetRasterBand(1).GetNoDataValue() for s, _ in images],
                      gdal.GetDataTypeName(first.GetRasterBand(1).DataType),
                      container.GetDriver().ShortName, pixels, None)
        images, opened, first = [], None, None
    return image


def _subdataset_number(key):
    digits = "".join(ch for ch in key.split("_")[1] if ch.isdigit()) if "_" in key else ""
    return int(digits) if digits else 0


def _palette(ds):
    table = ds.GetRasterBand(1).GetColorTable() if ds.RasterCount else None
    if table is None:
        return None
    return [table.GetColorEntry(i) for i in range(table.GetCount())]


def read_file(path):
    with open(path, "rb") as handle:
        return read_image(handle.read(), path)


def epsg_of(ds):
    wkt = ds.GetProjectionRef()
    if not wkt:
        return None
    sr = osr.SpatialReference()
    try:
        sr.ImportFromWkt(wkt)
        sr.AutoIdentifyEPSG()
    except RuntimeError:
        pass
    code = sr.GetAuthorityCode(None)
    return int(code) if code and code.isdigit() else None


def same_geotransform(a, b, cell, rel=1e-6):
    tol = rel * max(abs(cell[0]), abs(cell[1]), 1e-12)
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def fmt_gt(gt):
    return "(" + ", ".join(f"{v:.12g}" for v in gt) + ")"


def compare_pixels(got, want, tolerance=0):
    """None when equal within tolerance, else a short description of the first difference."""
    if got.shape != want.shape:
        return f"shape {got.shape} differs from {want.shape}"
    diff = numpy.abs(got.astype("float64") - want.astype("float64"))
    diff = numpy.where(numpy.isnan(diff), 0, diff)
    worst = float(diff.max()) if diff.size else 0.0
    if worst > tolerance:
        where = numpy.unravel_index(int(diff.argmax()), diff.shape)
        return (f"{int((diff > tolerance).sum())} of {diff.size} samples differ, largest "
                f"{worst:g} at band/row/col {tuple(int(i) for i in where)}")
    return None
