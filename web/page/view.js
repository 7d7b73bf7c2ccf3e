// Where the editor's dot view lies in its picture (pixels of the 640x350 page): four display
// lines of 72 columns, a column 8 pixels wide, a line's band 61 pixels high.
export const kViewTop = 39, kViewBottom = 284, kViewLeft = 32, kBandHeight = 61;
export const kViewColumnWidth = 8;
export const kLineColumns = 72, kLines = 4, kScreenColumns = 24, kColumns = 288;
