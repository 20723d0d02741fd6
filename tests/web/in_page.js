// What the page tests of Firefox and WebKit ask inside the page itself (the
// engine under test decodes and compares): evaluated into the page, it
// defines window.pageChecks; each call resolves to a plain object.
window.pageChecks = {
  // The canvas's drawing buffer (kept from frame to frame) against a PNG:
  // how many pixels differ by more than `tolerance` in any of R, G, B, and
  // the largest difference.
  compareCanvas: async function (expectedBase64, tolerance) {
    const canvas = document.getElementById('canvas');
    const pixels = async function (source) {
      const bitmap = await createImageBitmap(await (await fetch(source)).blob());
      const copy = document.createElement('canvas');
      copy.width = bitmap.width;
      copy.height = bitmap.height;
      const context = copy.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const a = await pixels(canvas.toDataURL('image/png'));
    const b = await pixels('data:image/png;base64,' + expectedBase64);
    if (a.width !== b.width || a.height !== b.height)
      return {sizes: [a.width + 'x' + a.height, b.width + 'x' + b.height]};
    let different = 0, worst = 0;
    for (let i = 0; i < a.data.length; i += 4) {
      const d = Math.max(Math.abs(a.data[i] - b.data[i]), Math.abs(a.data[i + 1] - b.data[i + 1]),
                         Math.abs(a.data[i + 2] - b.data[i + 2]));
      if (d > worst) worst = d;
      if (d > tolerance) different++;
    }
    return {different: different, worst: worst, pixels: a.width * a.height};
  },
  // The rows a second while playing: least squares of the row over the
  // page's clock, one sample an animation frame for `seconds`.
  rowRate: function (seconds) {
    return new Promise(function (resolve) {
      const samples = [];
      const started = performance.now();
      const sample = function (now) {
        samples.push([now, window.demo.row]);
        if (now - started < seconds * 1000) requestAnimationFrame(sample);
        else {
          const n = samples.length;
          const mx = samples.reduce((s, v) => s + v[0], 0) / n;
          const my = samples.reduce((s, v) => s + v[1], 0) / n;
          const slope = samples.reduce((s, v) => s + (v[0] - mx) * (v[1] - my), 0) /
                        samples.reduce((s, v) => s + (v[0] - mx) ** 2, 0) * 1000;
          resolve({rate: slope, frames: n, state: window.demo.state});
        }
      };
      requestAnimationFrame(sample);
    });
  },
};
