  // Music that plays on: a sound that ends starts the next one shown, in
  // the order shown, unless "続けて再生" is off. The bar names the sound that
  // plays.
  var kPlayOnKey = 'pemtar-viewer-play-on';
  var playOn = bar.insertBefore(element('label', { 'class': 'pv-play-on' }), status);
  var playOnBox = playOn.appendChild(element('input', { type: 'checkbox', id: 'pv-play-on' }));
  // At a phone's width the words are only read out.
  playOn.appendChild(element('span', { 'class': 'pv-play-text' }, '続けて再生'));
  playOnBox.checked = stored(kPlayOnKey) !== '0';
  playOnBox.addEventListener('change', function () { store(kPlayOnKey, playOnBox.checked ? '1' : '0'); });
  var nowPlaying = bar.insertBefore(element('span', { 'class': 'pv-playing' }), status);
  var playingNow = null;
  function playOnShown() { playOn.hidden = !document.querySelector('audio'); }
  playOnShown();

  function soundsShown() {
    return Array.prototype.filter.call(document.querySelectorAll('audio'), function (audio) {
      return audio.getClientRects().length > 0;
    });
  }
  function soundName(audio) {
    var table = audio.closest('table');
    var named = table && table.rows[1] && table.rows[1].cells.length === 1 ? table.rows[1].cells[0].textContent : '';
    if (named) return named;
    try { return decodeURIComponent(audio.currentSrc.split('/').pop()); } catch (error) { return audio.currentSrc; }
  }
  function markPlaying(audio) {
    if (playingNow) {
      var was = playingNow.closest('table');
      if (was) was.classList.remove('pv-now');
    }
    playingNow = audio;
    nowPlaying.textContent = audio ? '再生中：' + soundName(audio) : '';
    var table = audio && audio.closest('table');
    if (table) table.classList.add('pv-now');
  }
  document.addEventListener('play', function (event) {
    if (event.target.tagName !== 'AUDIO') return;
    // One sound at a time.
    if (playingNow && playingNow !== event.target && !playingNow.paused) playingNow.pause();
    markPlaying(event.target);
  }, true);
  document.addEventListener('ended', function (event) {
    var ended = event.target;
    if (ended.tagName !== 'AUDIO') return;
    var sounds = soundsShown();
    var at = sounds.indexOf(ended);
    if (at >= 0 && at + 1 >= sounds.length && shownList && !more.hidden) {
      showMore();
      sounds = soundsShown();
    }
    var following = at >= 0 ? sounds[at + 1] : null;
    if (!playOnBox.checked || !following) {
      markPlaying(null);
      return;
    }
    var started = following.play();
    if (started && started.catch) started.catch(function () { markPlaying(null); });
  }, true);
