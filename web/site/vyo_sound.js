// The page's sound: an audio worklet that plays the card's samples (sent from the page, in the order
// the PC made them, at the audio context's rate, which is the chip's) from a buffer. It starts once a
// little is buffered, so that the page's turns, which come as the program gives way, do not leave it
// short; it drops what piles up beyond the most it keeps (the page was busy and then caught up), and
// counts each time it runs short while the PC is running.
const startSeconds = 0.08; // buffered before playing (again)
const mostSeconds = 0.25; // beyond this the oldest samples are dropped, back to the start level

class VyoSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0; // into chunks[0]
    this.buffered = 0;
    this.playing = false;
    this.paused = false;
    this.underruns = 0;
    this.port.onmessage = (message) => {
      if (message.data instanceof Float32Array) {
        this.chunks.push(message.data);
        this.buffered += message.data.length;
      } else if ('paused' in message.data) {
        this.paused = message.data.paused;
      }
    };
  }

  drop(count) {
    while (count > 0 && this.chunks.length) {
      const take = Math.min(count, this.chunks[0].length - this.offset);
      this.offset += take;
      this.buffered -= take;
      count -= take;
      if (this.offset === this.chunks[0].length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.playing) {
      if (this.buffered < startSeconds * sampleRate) {
        out.fill(0);
        return true;
      }
      this.playing = true;
    }
    if (this.buffered > mostSeconds * sampleRate) this.drop(this.buffered - Math.round(startSeconds * sampleRate));
    let at = 0;
    while (at < out.length && this.chunks.length) {
      const chunk = this.chunks[0];
      const take = Math.min(out.length - at, chunk.length - this.offset);
      out.set(chunk.subarray(this.offset, this.offset + take), at);
      at += take;
      this.drop(take);
    }
    if (at < out.length) {
      out.fill(0, at);
      this.playing = false;
      if (!this.paused) {
        this.underruns++;
        this.port.postMessage({ underruns: this.underruns });
      }
    }
    return true;
  }
}

registerProcessor('vyo-sound', VyoSound);
