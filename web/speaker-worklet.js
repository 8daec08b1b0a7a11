// The speaker's samples as the page hands them over, played at the audio clock: sample n of the
// run sounds at audio frame n + offset, so sound and picture keep to one clock however long the
// run (the offset is where the run's clock has virtual time 0 due, and moves only when a stall
// re-anchors that clock). A frame whose sample has not come is silence and counts as an underrun.
class Mode13Speaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];      // [{first, samples}], in order
    this.offset = null;    // audio frame of sample 0
    this.end = Infinity;   // the run's last sample + 1, once it has ended
    this.played = 0;       // frames that sounded a sample
    this.underruns = 0;    // frames whose sample was due and missing
    this.reported = 0;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'start') this.offset = m.offset;
      else if (m.type === 'samples') this.chunks.push({ first: m.first, samples: m.samples });
      else if (m.type === 'end') this.end = m.end;
      else if (m.type === 'stop') { this.offset = null; this.chunks = []; this.end = Infinity; }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    out.fill(0);
    if (this.offset !== null) {
      // Samples n .. end - 1 are due in this quantum; each chunk gives what it holds of them.
      let n = currentFrame - this.offset;
      const end = Math.min(n + out.length, this.end);
      if (n < 0) n = 0;
      while (n < end) {
        while (this.chunks.length > 0 &&
               this.chunks[0].first + this.chunks[0].samples.length <= n) this.chunks.shift();
        const c = this.chunks[0];
        if (c === undefined) {
          this.underruns += end - n;
          break;
        }
        if (c.first > n) {
          const missing = Math.min(c.first, end) - n;
          this.underruns += missing;
          n += missing;
          continue;
        }
        const upto = Math.min(c.first + c.samples.length, end);
        out.set(c.samples.subarray(n - c.first, upto - c.first), n + this.offset - currentFrame);
        this.played += upto - n;
        n = upto;
      }
    }
    // A beat for the page: it runs the emulation on it even where animation frames stop.
    if (currentFrame - this.reported >= 1024) {
      this.reported = currentFrame;
      this.port.postMessage({ frame: currentFrame, rate: sampleRate, played: this.played,
                              underruns: this.underruns });
    }
    return true;
  }
}
registerProcessor('mode13-speaker', Mode13Speaker);
